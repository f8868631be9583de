#pragma once

#include "growthpolicy.h"

#include <chrono>

// Whether a thread waited on the storage in the requests it watched (see waitedOnStorage).
// Only the requests are watched, not the locks between them.
class BlockWatch {
public:
    explicit BlockWatch(bool on) : on_(on) {}
    void begin() {
        if (on_)
            began_ = Clock::now();
    }
    void end() {
        if (on_ && waitedOnStorage(Clock::now() - began_))
            blocked_ = true;
    }
    bool blocked() const { return blocked_; }
    bool watched() const { return on_; }

private:
    using Clock = std::chrono::steady_clock;
    bool on_;
    bool blocked_ = false;
    Clock::time_point began_;
};
