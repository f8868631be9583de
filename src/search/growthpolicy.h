#pragma once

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
