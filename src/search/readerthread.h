#pragma once

#include "storagewait.h"

#include <chrono>
#include <functional>

// What the read-ahead's threads ask of the system.

// Runs `work` on a new thread of its own, with a small stack, which nobody joins: a reader
// stuck in a request the storage never answers must not hold up the end of a search or of the
// program. Throws when the system refuses a thread.
void startReaderThread(std::function<void()> work);
// Before the first reader starts: where the process's address space is limited, the readers'
// allocations share the program's heap, since the C library would otherwise try to reserve a
// heap for each of them, and fail again at every allocation.
void prepareReaders();
// Names the calling thread for whoever looks at the threads. A reader that only makes the
// walk's own requests weighs as the walk's thread does, since the walk waits for each of them;
// the others weigh less: everything waits for the walk.
void becomeReader(bool walksOwn);
// Descriptors the process may still open: its own limit less those open now.
int descriptorsLeft();
// Whether a request failed for want of the system's resources (descriptors, memory), not for
// anything about the file: the walk then reads the file itself.
bool shortOfResources(int systemError);
// The system's error for memory that could not be had, as our library records it.
int outOfMemoryError();
// How often the calling thread gave up its processor to wait (its voluntary context switches),
// or -1 where the system does not count them. A request answered from memory never waits,
// however busy the machine; one the storage answers does, however fast the disc.
long threadWaits();

// Whether one request of the calling thread waited on the storage: watched from its start.
class RequestWatch {
public:
    RequestWatch() : waits_(threadWaits()), began_(std::chrono::steady_clock::now()) {}
    // Whether it waited: on Linux two system calls, a microsecond each.
    bool waited() const {
        return waits_ >= 0 ? threadWaits() > waits_
                           : waitedOnStorage(std::chrono::steady_clock::now() - began_);
    }

private:
    long waits_;
    std::chrono::steady_clock::time_point began_;
};
