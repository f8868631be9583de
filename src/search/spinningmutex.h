#pragma once

#include <mutex>
#include <thread>

// A mutex that tries a moment before it sleeps: the read-ahead's lock changes hands between
// the walk and a reader for every task, and on a warm cache a hold is far shorter than a sleep
// and a wake-up.
class SpinningMutex {
public:
    void lock() {
        for (int i = 0; i < Tries; ++i) {
            if (mutex_.try_lock())
                return;
            std::this_thread::yield();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    static constexpr int Tries = 16;
    std::mutex mutex_;
};
