#pragma once

#include <chrono>

// Whether the storage makes the walk wait, from the walk's own requests: the read-ahead starts
// its readers only then. A warm cache still makes a request wait now and then, on the system's
// own locks or a preemption, which is no reason to start: the rule looks at the recent
// requests as a whole.
struct StorageSamples {
    int watched = 0; // requests timed lately
    int blocked = 0; // of which waited on the storage
};

// Whether a request waited on the storage, by how long it took, where the system does not say
// whether the thread waited: a warm cache answers an open or a read of a few windows within
// tens of microseconds, even on a busy machine; a disc seeks for milliseconds, a network share
// or FUSE answers in a millisecond or more. (A cold solid-state disc answers in less and is
// missed; where the system counts a thread's waits, they tell it instead.)
constexpr std::chrono::microseconds StorageWait{300};
constexpr bool waitedOnStorage(std::chrono::nanoseconds took) {
    return took >= StorageWait;
}

// How many of the requests timed last tell.
constexpr int RecentRequests = 64;

// The samples with one more request, the oldest half forgotten once there are enough of them.
constexpr StorageSamples sampled(StorageSamples s, bool blocked) {
    s.watched += 1;
    s.blocked += blocked ? 1 : 0;
    return s.watched >= RecentRequests
               ? StorageSamples{s.watched - s.watched / 2, s.blocked - s.blocked / 2}
               : s;
}

// Slow requests it takes to tell: the first requests of a search are slow now and then on any
// storage (code and data touched for the first time, a busy machine), and a few more requests
// on one that really waits cost less than starting readers for nothing.
constexpr int SlowRequestsToTell = 8;

// Whether the storage makes requests wait: at least half the recent requests, and at least
// SlowRequestsToTell, waited on it.
constexpr bool storageWaits(StorageSamples s) {
    return s.blocked >= SlowRequestsToTell && 2 * s.blocked >= s.watched;
}
