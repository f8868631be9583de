// tunerake_slowfs mounted for the length of a timed run: mounted on construction, unmounted on
// destruction whatever happened in between.
#pragma once

#include "requestcounts.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

// Requests by kind, as counted at one moment.
struct RequestTally {
    uint64_t n[slowfs::RequestKinds] = {};

    uint64_t waited() const; // those that wait the delay: a round trip each on a share
    RequestTally operator-(const RequestTally& earlier) const;
};

// Reads the counters of a running tunerake_slowfs from its counts file.
class RequestCounter {
public:
    explicit RequestCounter(const std::string& file);
    ~RequestCounter();
    RequestCounter(const RequestCounter&) = delete;
    RequestCounter& operator=(const RequestCounter&) = delete;

    bool ok() const { return counts_ != nullptr; }
    bool serving() const;
    RequestTally read() const;

private:
    const slowfs::RequestCounts* counts_ = nullptr;
};

class SlowMount {
public:
    // Mounts a mirror of source that waits delayUs on each request; see ok() and error().
    SlowMount(const std::string& source, long delayUs);
    ~SlowMount();
    SlowMount(const SlowMount&) = delete;
    SlowMount& operator=(const SlowMount&) = delete;

    // Why no mirror can be mounted here, or empty when it may be tried.
    static std::string unavailable();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& mountPoint() const { return mountPoint_; }
    const std::string& countsFile() const { return countsFile_; }
    RequestTally requests() const;

    // Empty when fusermount3 -u did it; otherwise what it took.
    std::string unmount();

private:
    bool mounted() const;
    bool waitForExit(int milliseconds);

    std::string folder_; // holds the mount point, the counts and the log
    std::string mountPoint_;
    std::string countsFile_;
    std::string logFile_;
    pid_t pid_ = -1;
    std::unique_ptr<RequestCounter> counter_;
    std::string error_;
};
