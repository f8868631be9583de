/*
 * Starts tunerake_slowfs as a child process on a mount point inside a fresh temporary folder, and
 * reports the mirror as ready only once the counts file says it is serving and the mount point
 * shows a device of its own. RequestCounter maps that same counts file read-only. Taking a
 * RequestTally before a timed part and subtracting it from one taken after gives that part's
 * requests. Teardown tries steps in turn until the mount is gone: fusermount3 -u, then SIGTERM,
 * then SIGKILL, then a lazy unmount. The folder's files are removed afterwards.
 */
#include "slowmount.h"

#include "childprocess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The mirror program is expected beside the running executable, as selfPath() names it.
std::string programPath() {
    return (fs::path(selfPath()).parent_path() / "tunerake_slowfs").string();
}

// A missing log reads as empty; trailing newlines are stripped so the text can end an error
// message.
std::string readLog(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Release, releasedir and forget are left out, because delayed() is true only for kinds before
// Release.
uint64_t RequestTally::waited() const {
    uint64_t sum = 0;
    for (int r = 0; r < slowfs::RequestKinds; ++r) {
        if (slowfs::delayed(static_cast<slowfs::Request>(r)))
            sum += n[r];
    }
    return sum;
}

// Both tallies come from one mirror, whose counters only grow, so each per-kind difference is the
// number of requests made between the two reads.
RequestTally RequestTally::operator-(const RequestTally& earlier) const {
    RequestTally d;
    for (int r = 0; r < slowfs::RequestKinds; ++r)
        d.n[r] = n[r] - earlier.n[r];
    return d;
}

// The file is mapped only when it is at least one RequestCounts long; on any failure counts_ stays
// null, ok() is false and read() returns zeros. The descriptor can be closed because the mapping
// outlives it.
RequestCounter::RequestCounter(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(slowfs::RequestCounts))) {
        void* p = mmap(nullptr, sizeof(slowfs::RequestCounts), PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED)
            counts_ = static_cast<const slowfs::RequestCounts*>(p);
    }
    close(fd);
}

RequestCounter::~RequestCounter() {
    if (counts_)
        munmap(const_cast<slowfs::RequestCounts*>(counts_), sizeof(slowfs::RequestCounts));
}

// The mirror stores 0 when it starts, 1 once mounted and 2 after its loop ends, so only 1 counts
// as serving.
bool RequestCounter::serving() const {
    return counts_ && counts_->serving.load() == 1;
}

RequestTally RequestCounter::read() const {
    RequestTally t;
    for (int r = 0; counts_ && r < slowfs::RequestKinds; ++r)
        t.n[r] = counts_->requests[r].load();
    return t;
}

// A root user needs no fusermount3, so that check is skipped when the effective uid is 0.
std::string SlowMount::unavailable() {
    if (access(programPath().c_str(), X_OK) != 0)
        return "tunerake_slowfs was not built (it needs libfuse3-dev; make bench installs it)";
    if (access("/dev/fuse", F_OK) != 0)
        return "this system has no /dev/fuse";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse: " + std::string(std::strerror(errno));
    if (geteuid() != 0 && access("/usr/bin/fusermount3", X_OK) != 0 &&
        access("/bin/fusermount3", X_OK) != 0)
        return "fusermount3 is missing (Debian: fuse3) and this is no root";
    return {};
}

SlowMount::SlowMount(const std::string& source, long delayUs) {
    std::string pattern = (fs::temp_directory_path() / "tunerake-slowfs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error_ = "mkdtemp: " + std::string(std::strerror(errno));
        return;
    }
    folder_ = pattern;
    mountPoint_ = folder_ + "/mnt";
    countsFile_ = folder_ + "/counts";
    logFile_ = folder_ + "/log";
    fs::create_directory(mountPoint_);
    // Sized before the mirror maps it: a reader's mapping never meets a shorter file.
    const int fd = open(countsFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(slowfs::RequestCounts)) != 0) {
        error_ = countsFile_ + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return;
    }
    close(fd);
    // The counter is mapped before the child starts, so no child can be waiting on a file that
    // does not exist yet.
    counter_ = std::make_unique<RequestCounter>(countsFile_);

    pid_ = startChild({programPath(), "--delay-us", std::to_string(delayUs), "--counts",
                       countsFile_, source, mountPoint_},
                      logFile_);
    if (pid_ < 0) {
        error_ = "cannot start tunerake_slowfs";
        return;
    }
    // Polls every 10 ms, up to 1000 times. If the child exits before both conditions hold, its log
    // explains why.
    for (int waited = 0; waited < 10000; waited += 10) {
        if (counter_->serving() && mounted())
            return;
        if (waitForExit(0)) {
            error_ = "tunerake_slowfs: " + readLog(logFile_);
            return;
        }
        sleepMs(10);
    }
    error_ = "tunerake_slowfs did not mount within 10 s: " + readLog(logFile_);
}

// Each removal reports through ec, so one failure does not stop the others.
SlowMount::~SlowMount() {
    unmount();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove(mountPoint_, ec);
        fs::remove(countsFile_, ec);
        fs::remove(logFile_, ec);
        fs::remove(folder_, ec);
    }
}

RequestTally SlowMount::requests() const {
    return counter_ ? counter_->read() : RequestTally{};
}

// A live mirror answers with another device than its folder's; a dead one with ENOTCONN.
bool SlowMount::mounted() const {
    struct stat mnt {};
    struct stat parent {};
    // A mirror whose process has died leaves the mount in place, and stat then fails with
    // ENOTCONN; any other error means not mounted.
    if (stat(mountPoint_.c_str(), &mnt) != 0)
        return errno == ENOTCONN || errno == ECONNABORTED;
    return stat(folder_.c_str(), &parent) == 0 && mnt.st_dev != parent.st_dev;
}

// Sleeps in 10 ms steps, so 5000 ms allows up to 501 checks. A reaped child sets pid_ to -1, and
// later calls then return true at once.
bool SlowMount::waitForExit(int milliseconds) {
    for (int waited = 0;; waited += 10) {
        int status = 0;
        if (pid_ < 0 || waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        if (waited >= milliseconds)
            return false;
        sleepMs(10);
    }
}

std::string SlowMount::unmount() {
    // mountPoint_ is empty when mkdtemp failed, so nothing was started.
    if (pid_ < 0 && (mountPoint_.empty() || !mounted()))
        return {};
    std::string how;
    if (!runChild({"fusermount3", "-u", mountPoint_}, true).ok)
        how = "fusermount3 -u failed";
    if (!waitForExit(5000)) {
        kill(pid_, SIGTERM); // it unmounts itself on SIGTERM
        how += how.empty() ? "" : "; ";
        how += "tunerake_slowfs stopped with SIGTERM";
        if (!waitForExit(5000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            how += ", then SIGKILL";
        }
    }
    // The child may be gone while the mount remains; umount2 with MNT_DETACH is tried last.
    if (mounted()) {
        runChild({"fusermount3", "-uz", mountPoint_}, true);
        if (mounted())
            umount2(mountPoint_.c_str(), MNT_DETACH);
        how += "; lazily unmounted";
    }
    return how;
}
