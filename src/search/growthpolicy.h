#pragma once

#include <chrono>

// When the read-ahead's pool takes one more reader, from samples of its tasks: whether each
// task watched waited on the storage (see BlockWatch). Storage that answers at once needs one
// reader beside the walk, and more would only contend; storage that makes most requests wait
// needs as many as it takes requests at once. A warm cache still makes a request wait now and
// then, on the system's own locks, which is no reason to grow: the rule looks at the recent
// tasks as a whole, and forgets the old ones, so that a slow burst does not count for the
// rest of the search.
struct StorageSamples {
    int watched = 0; // tasks watched lately
    int blocked = 0; // of which waited on the storage
};

// Whether a request waited on the storage, by how long it took. A warm cache answers an open
// or a read of a few windows within tens of microseconds, even on a busy machine; a disc
// seeks for milliseconds, a network share or FUSE answers in a millisecond or more. Time, not
// the thread's switches: being preempted by other processes switches a thread as often as
// storage does, and a preemption rarely falls inside requests this short.
constexpr std::chrono::microseconds StorageWait{300};
constexpr bool waitedOnStorage(std::chrono::nanoseconds took) {
    return took >= StorageWait;
}

// How many of the tasks watched last tell.
constexpr int RecentTasks = 64;

// The samples with the oldest half forgotten once there are enough of them.
constexpr StorageSamples recent(StorageSamples s) {
    return s.watched >= RecentTasks
               ? StorageSamples{s.watched - s.watched / 2, s.blocked - s.blocked / 2}
               : s;
}

// Whether the storage makes requests wait: at least half the recent tasks watched, and at
// least two, waited on it. While it does, the pool grows by one reader at each request of the
// walk.
constexpr bool storageWaits(StorageSamples s) {
    return s.blocked >= 2 && 2 * s.blocked >= s.watched;
}
