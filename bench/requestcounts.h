// The request counters of tunerake_slowfs, kept in a small shared file: the file system counts,
// the benchmark reads them while it runs, before and after each timed part.
#pragma once

#include <atomic>
#include <cstdint>

namespace slowfs {

enum Request : int {
    Lookup,
    Getattr,
    Readlink,
    Open,
    Read,
    Opendir,
    Readdir,
    Statfs,
    // Answered at once: the caller does not wait on them, or waits on no storage.
    Release,
    Releasedir,
    Forget,
    RequestKinds
};

inline constexpr const char* RequestNames[RequestKinds] = {
    "lookup",  "getattr", "readlink", "open",       "read",  "opendir",
    "readdir", "statfs",  "release",  "releasedir", "forget"};

// Requests that wait the set delay: those a network share answers with a round trip.
constexpr bool delayed(Request r) {
    return r < Release;
}

struct RequestCounts {
    std::atomic<uint32_t> serving; // 1 from the mount on, 2 once unmounted
    uint32_t unused;
    std::atomic<uint64_t> requests[RequestKinds];
};

// Shared between processes: the counters must work without a lock, at fixed places.
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint64_t>) == 8 && sizeof(std::atomic<uint32_t>) == 4);
static_assert(sizeof(RequestCounts) == 8 + 8 * RequestKinds);

} // namespace slowfs
