#pragma once

#include "readerthread.h"

#include <chrono>

// Whether a thread waited on the storage in the requests it watched: a voluntary switch, as a
// request the storage makes wait causes, that kept it longer than a warm cache's requests take.
// Being preempted is an involuntary switch, and only the requests are watched, not the locks
// between them.
class BlockWatch {
public:
    explicit BlockWatch(bool on) : on_(on) {}
    void begin() {
        if (on_) {
            before_ = voluntarySwitches();
            began_ = Clock::now();
        }
    }
    void end() {
        if (on_ && voluntarySwitches() > before_ && Clock::now() - began_ >= StorageWait)
            blocked_ = true;
    }
    bool blocked() const { return blocked_; }
    bool watched() const { return on_; }

private:
    using Clock = std::chrono::steady_clock;
    // A warm cache's requests wait on the system's own locks for tens of microseconds at most;
    // a disc or a network takes longer.
    static constexpr std::chrono::microseconds StorageWait{100};
    bool on_;
    bool blocked_ = false;
    long before_ = 0;
    Clock::time_point began_;
};
