// tunerake_slowfs: a read-only mirror of a folder that answers like a distant share.
//
//   tunerake_slowfs [--delay-us N] [--counts FILE] [--threads N] SOURCE MOUNTPOINT
//
// Every lookup, getattr, readlink, open, read, opendir, readdir and statfs waits N µs (default
// 1000) before it is answered, many at once (one thread per request in flight, up to --threads).
// The kernel keeps nothing: names and attributes expire at once, file data bypasses the page
// cache, folders are listed without attributes, so every access of the caller reaches us. The
// requests are counted by kind in FILE (see requestcounts.h) and printed on exit. Runs in the
// foreground until unmounted (fusermount3 -u MOUNTPOINT), or until SIGTERM or SIGINT, upon
// which it unmounts itself.
#define FUSE_USE_VERSION 312
#include "requestcounts.h"

#include <fuse3/fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using slowfs::Request;
using slowfs::RequestCounts;

// Inode numbers of the mirror, given out on first sight of a source inode and kept until exit:
// a mirror of a few hundred thousand names needs no forgetting.
class NodeTable {
public:
    NodeTable(std::string root, const struct stat& st) {
        paths_.push_back(std::move(root));
        bySource_[{st.st_dev, st.st_ino}] = FUSE_ROOT_ID;
    }

    // The root is FUSE_ROOT_ID (1); numbers follow in order of first sight.
    const std::string& path(fuse_ino_t ino) {
        std::lock_guard lock(mutex_);
        return paths_.at(ino - FUSE_ROOT_ID); // deque: references stay valid as it grows
    }

    fuse_ino_t intern(const struct stat& st, const std::string& path) {
        std::lock_guard lock(mutex_);
        auto [it, added] = bySource_.try_emplace({st.st_dev, st.st_ino}, 0);
        if (added) {
            paths_.push_back(path);
            it->second = FUSE_ROOT_ID + paths_.size() - 1;
        }
        return it->second;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> paths_;
    std::map<std::pair<dev_t, ino_t>, fuse_ino_t> bySource_;
};

struct Listing {
    struct Entry {
        std::string name;
        ino_t ino;
        mode_t type;
    };
    std::vector<Entry> entries;
};

class SlowFs {
public:
    SlowFs(std::string source, const struct stat& sourceSt, long delayUs, RequestCounts* counts)
        : nodes_(std::move(source), sourceSt), delayUs_(delayUs), counts_(counts) {}

    // Counts the request and, for those that would cross the network, waits.
    void arrive(Request r) const {
        counts_->requests[r].fetch_add(1, std::memory_order_relaxed);
        if (delayed(r) && delayUs_ > 0) {
            const timespec wait{delayUs_ / 1000000, (delayUs_ % 1000000) * 1000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
        }
    }

    NodeTable& nodes() { return nodes_; }

private:
    NodeTable nodes_;
    long delayUs_;
    RequestCounts* counts_;
};

SlowFs& fsOf(fuse_req_t req) {
    return *static_cast<SlowFs*>(fuse_req_userdata(req));
}

// Attributes as the kernel sees them: our inode number, the root's own.
struct stat mirrored(struct stat st, fuse_ino_t ino) {
    st.st_ino = ino;
    return st;
}

void doInit(void*, struct fuse_conn_info* conn) {
    // Listings with attributes would fill the kernel's caches we keep empty.
    conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
    // Lookups and listings in one folder may run at once, as on a share.
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
}

void doLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    SlowFs& fs = fsOf(req);
    fs.arrive(slowfs::Lookup);
    const std::string path = fs.nodes().path(parent) + '/' + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fuse_entry_param e{};
    e.ino = fs.nodes().intern(st, path);
    e.attr = mirrored(st, e.ino);
    e.attr_timeout = 0;
    e.entry_timeout = 0;
    fuse_reply_entry(req, &e);
}

void doForget(fuse_req_t req, fuse_ino_t, uint64_t) {
    fsOf(req).arrive(slowfs::Forget);
    fuse_reply_none(req);
}

void doForgetMulti(fuse_req_t req, size_t, struct fuse_forget_data*) {
    fsOf(req).arrive(slowfs::Forget);
    fuse_reply_none(req);
}

void doGetattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info*) {
    SlowFs& fs = fsOf(req);
    fs.arrive(slowfs::Getattr);
    struct stat st {};
    if (lstat(fs.nodes().path(ino).c_str(), &st) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    const struct stat out = mirrored(st, ino);
    fuse_reply_attr(req, &out, 0);
}

void doReadlink(fuse_req_t req, fuse_ino_t ino) {
    SlowFs& fs = fsOf(req);
    fs.arrive(slowfs::Readlink);
    char target[PATH_MAX + 1];
    const ssize_t n = readlink(fs.nodes().path(ino).c_str(), target, PATH_MAX);
    if (n < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    target[n] = '\0';
    fuse_reply_readlink(req, target);
}

void doOpen(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    SlowFs& fs = fsOf(req);
    fs.arrive(slowfs::Open);
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    const int fd = open(fs.nodes().path(ino).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fi->fh = static_cast<uint64_t>(fd);
    fi->direct_io = 1;
    fi->keep_cache = 0;
    fi->noflush = 1; // nothing to write back: close needs no round trip
    if (fuse_reply_open(req, fi) != 0)
        close(fd);
}

void doRead(fuse_req_t req, fuse_ino_t, size_t size, off_t off, struct fuse_file_info* fi) {
    fsOf(req).arrive(slowfs::Read);
    struct fuse_bufvec buf = FUSE_BUFVEC_INIT(size);
    buf.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
    buf.buf[0].fd = static_cast<int>(fi->fh);
    buf.buf[0].pos = off;
    fuse_reply_data(req, &buf, FUSE_BUF_SPLICE_MOVE);
}

void doRelease(fuse_req_t req, fuse_ino_t, struct fuse_file_info* fi) {
    fsOf(req).arrive(slowfs::Release);
    close(static_cast<int>(fi->fh));
    fuse_reply_err(req, 0);
}

// The folder is read whole on opendir; readdir hands it out from the kernel's offset.
void doOpendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    SlowFs& fs = fsOf(req);
    fs.arrive(slowfs::Opendir);
    DIR* dir = opendir(fs.nodes().path(ino).c_str());
    if (!dir) {
        fuse_reply_err(req, errno);
        return;
    }
    auto listing = std::make_unique<Listing>();
    errno = 0;
    while (const dirent* e = readdir(dir))
        listing->entries.push_back({e->d_name, e->d_ino, static_cast<mode_t>(DTTOIF(e->d_type))});
    const int error = errno;
    closedir(dir);
    if (error != 0) {
        fuse_reply_err(req, error);
        return;
    }
    fi->fh = reinterpret_cast<uint64_t>(listing.get());
    fi->cache_readdir = 0;
    fi->keep_cache = 0;
    if (fuse_reply_open(req, fi) == 0)
        listing.release();
}

void doReaddir(fuse_req_t req, fuse_ino_t, size_t size, off_t off, struct fuse_file_info* fi) {
    fsOf(req).arrive(slowfs::Readdir);
    const Listing& listing = *reinterpret_cast<const Listing*>(fi->fh);
    std::vector<char> buf(size);
    size_t used = 0;
    for (size_t i = static_cast<size_t>(off); i < listing.entries.size(); ++i) {
        const Listing::Entry& e = listing.entries[i];
        struct stat st {};
        st.st_ino = e.ino;
        st.st_mode = e.type;
        const size_t need = fuse_add_direntry(req, buf.data() + used, size - used, e.name.c_str(),
                                              &st, static_cast<off_t>(i + 1));
        if (need > size - used)
            break;
        used += need;
    }
    fuse_reply_buf(req, buf.data(), used);
}

void doReleasedir(fuse_req_t req, fuse_ino_t, struct fuse_file_info* fi) {
    fsOf(req).arrive(slowfs::Releasedir);
    delete reinterpret_cast<Listing*>(fi->fh);
    fuse_reply_err(req, 0);
}

void doStatfs(fuse_req_t req, fuse_ino_t ino) {
    SlowFs& fs = fsOf(req);
    fs.arrive(slowfs::Statfs);
    struct statvfs st {};
    if (statvfs(fs.nodes().path(ino).c_str(), &st) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fuse_reply_statfs(req, &st);
}

// The counters live in a file the benchmark maps too; without --counts, in private memory.
RequestCounts* mapCounts(const char* file) {
    int fd = -1;
    int flags = MAP_SHARED | MAP_ANONYMOUS;
    if (file) {
        // Not truncated: a reader may have it mapped already.
        fd = open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, sizeof(RequestCounts)) != 0) {
            std::perror(file);
            return nullptr;
        }
        flags = MAP_SHARED;
    }
    void* p = mmap(nullptr, sizeof(RequestCounts), PROT_READ | PROT_WRITE, flags, fd, 0);
    if (fd >= 0)
        close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    auto* counts = static_cast<RequestCounts*>(p);
    counts->serving.store(0);
    for (auto& n : counts->requests)
        n.store(0);
    return counts;
}

void printCounts(const RequestCounts& counts) {
    std::fprintf(stderr, "tunerake_slowfs: requests:");
    for (int r = 0; r < slowfs::RequestKinds; ++r)
        std::fprintf(stderr, " %s %llu", slowfs::RequestNames[r],
                     static_cast<unsigned long long>(counts.requests[r].load()));
    std::fprintf(stderr, "\n");
}

int usage() {
    std::fprintf(stderr, "usage: tunerake_slowfs [--delay-us N] [--counts FILE] [--threads N] "
                         "SOURCE MOUNTPOINT\n");
    return 2;
}

// Unmounts and frees in reverse order of setting up, whatever step failed.
struct Session {
    fuse_session* se = nullptr;
    bool mounted = false;
    bool handlers = false;
    ~Session() {
        if (handlers)
            fuse_remove_signal_handlers(se);
        if (mounted)
            fuse_session_unmount(se);
        if (se)
            fuse_session_destroy(se);
    }
};

} // namespace

int main(int argc, char** argv) {
    long delayUs = 1000;
    const char* countsFile = nullptr;
    unsigned threads = 64;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--delay-us" && hasValue)
            delayUs = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--counts" && hasValue)
            countsFile = argv[++i];
        else if (arg == "--threads" && hasValue)
            threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
        else if (arg[0] != '-')
            paths.push_back(argv[i]);
        else
            return usage();
    }
    if (paths.size() != 2 || delayUs < 0)
        return usage();

    char source[PATH_MAX];
    struct stat rootSt {};
    if (!realpath(paths[0], source) || stat(source, &rootSt) != 0 || !S_ISDIR(rootSt.st_mode)) {
        std::fprintf(stderr, "tunerake_slowfs: %s is no folder\n", paths[0]);
        return 1;
    }
    RequestCounts* counts = mapCounts(countsFile);
    if (!counts)
        return 1;
    SlowFs fs(source, rootSt, delayUs, counts);

    fuse_lowlevel_ops ops{};
    ops.init = doInit;
    ops.lookup = doLookup;
    ops.forget = doForget;
    ops.forget_multi = doForgetMulti;
    ops.getattr = doGetattr;
    ops.readlink = doReadlink;
    ops.open = doOpen;
    ops.read = doRead;
    ops.release = doRelease;
    ops.opendir = doOpendir;
    ops.readdir = doReaddir;
    ops.releasedir = doReleasedir;
    ops.statfs = doStatfs;

    const char* fuseArgv[] = {argv[0], "-o", "ro,fsname=tunerake_slowfs,subtype=slowfs"};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(fuseArgv));
    int result = 1;
    {
        Session s;
        s.se = fuse_session_new(&args, &ops, sizeof ops, &fs);
        if (!s.se)
            return 1;
        if (fuse_set_signal_handlers(s.se) != 0)
            return 1;
        s.handlers = true;
        if (fuse_session_mount(s.se, paths[1]) != 0)
            return 1;
        s.mounted = true;
        counts->serving.store(1);

        fuse_loop_config* config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, threads);
        fuse_loop_cfg_set_idle_threads(config, threads); // no thread churn between bursts
        result = fuse_session_loop_mt(s.se, config);
        fuse_loop_cfg_destroy(config);
    }
    counts->serving.store(2);
    printCounts(*counts);
    return result == 0 ? 0 : 1;
}
