#include "folderlisting.h"

#include "tags_report/runerror.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FolderHandle {
public:
    explicit FolderHandle(const char* path) : fd_(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

FolderStamp stampOf(const struct stat& st) {
    return FolderStamp{st.st_dev,          st.st_ino,         st.st_mtim.tv_sec,
                       st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// Whether every later change of the folder must show in its times. A file system's clock is the
// coarse one; one that keeps whole seconds (no nanoseconds seen) may keep even two.
bool timesSettled(const struct stat& st, const timespec& before) {
    if (st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0)
        return std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) + 1 < before.tv_sec;
    const auto older = [&](const timespec& t) {
        return t.tv_sec != before.tv_sec ? t.tv_sec < before.tv_sec : t.tv_nsec < before.tv_nsec;
    };
    return older(st.st_mtim) && older(st.st_ctim);
}

// For its owner a folder's owner bits decide, whatever its other bits and ACL entries say, so
// the system is asked only about other folders (saving a call per subfolder). Only a security
// module could still refuse such a folder; a walk would then report that folder's error.
bool ownerCanEnter(const struct stat& st) {
    static const uid_t self = geteuid();
    return st.st_uid == self && (st.st_mode & (S_IRUSR | S_IXUSR)) == (S_IRUSR | S_IXUSR);
}

// Reads one folder's entries. The folder's own times are taken only when a subfolder needs its
// volume: a walk asks again only for folders it returns to, and it returns only to folders
// with subfolders.
class FolderReader {
public:
    FolderReader(int fd, const std::string& name, const timespec& before, const SpreadWork& spread)
        : name_(name), before_(before), fd_(fd), spread_(spread) {}

    std::shared_ptr<FolderEntries> read() {
        entries_ = std::make_shared<FolderEntries>();
        // Per thread: the read-ahead lists folders beside the window's thread.
        alignas(dirent64) static thread_local char buffer[32768];
        for (;;) {
            const ssize_t got = getdents64(fd_, buffer, sizeof buffer);
            if (got < 0)
                throw folderError(errno, name_);
            if (got == 0)
                break;
            if (entries_->files.empty() && entries_->subfolders.empty()) {
                // No entry takes less than 24 bytes: room for all of the first batch at once.
                entries_->files.reserve(static_cast<size_t>(got) / 24);
                entries_->subfolders.reserve(static_cast<size_t>(got) / 24);
            }
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
                at += e->d_reclen;
                add(e->d_name, e->d_type);
            }
        }
        lookAtPending();
        std::sort(entries_->subfolders.begin(), entries_->subfolders.end(), folderNameLess);
        std::sort(entries_->files.begin(), entries_->files.end(), folderNameLess);
        return std::move(entries_);
    }

private:
    enum class Kind : char { None, Folder, File, Closed };

    // The folder's identity and times, taken after some entries were read: a change made
    // meanwhile is later than `before`, so the listing is not settled and is read again.
    const FolderEntries& folderStat() {
        if (!entries_->timed) {
            struct stat st {};
            if (fstat(fd_, &st) != 0)
                throw folderError(errno, name_);
            entries_->stamp = stampOf(st);
            entries_->timed = true;
            entries_->settled = timesSettled(st, before_);
        }
        return *entries_;
    }

    // What an entry that is no plain file is to the lists. Asks the system; safe to run for
    // several entries at once once the folder's own stat is taken.
    Kind look(const char* name, unsigned char type) {
        struct stat entry {};
        if (type == DT_UNKNOWN || type == DT_DIR) {
            if (fstatat(fd_, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
                return Kind::None;
            type = S_ISDIR(entry.st_mode) ? DT_DIR : S_ISREG(entry.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            if (entry.st_dev != folderStat().stamp.device)
                return Kind::None;
            if (!ownerCanEnter(entry) && faccessat(fd_, name, R_OK | X_OK, AT_EACCESS) != 0)
                return errno == EACCES ? Kind::Closed : Kind::None;
            return Kind::Folder;
        }
        if (type == DT_REG)
            return Kind::File;
        if (type == DT_LNK && fstatat(fd_, name, &entry, 0) == 0 && S_ISREG(entry.st_mode))
            return Kind::File;
        return Kind::None;
    }

    void append(Kind kind, const char* name, size_t length) {
        if (kind == Kind::Folder)
            entries_->subfolders.emplace_back(name, length);
        else if (kind == Kind::File)
            entries_->files.emplace_back(name, length);
        else if (kind == Kind::Closed)
            entries_->closed.emplace_back(name, length);
    }

    void add(const char* name, unsigned char type) {
        if (name[0] == '.')
            return; // hidden, and "." and ".."
        // A full path the system cannot take could be listed but never opened.
        const size_t length = std::strlen(name);
        if (name_.size() + (name_.ends_with('/') ? 0 : 1) + length >= PATH_MAX)
            return;
        if (type != DT_REG && spread_)
            pending_.push_back({std::string(name, length), type}); // looked at all at once
        else
            append(type == DT_REG ? Kind::File : look(name, type), name, length);
    }

    // The entries kept for a look, spread over the caller's threads: where every request
    // waits on the storage, a folder of many subfolders is otherwise read one wait at a time.
    void lookAtPending() {
        if (pending_.empty())
            return;
        folderStat();
        std::vector<Kind> kinds(pending_.size());
        spread_(pending_.size(),
                [&](size_t i) { kinds[i] = look(pending_[i].name.c_str(), pending_[i].type); });
        for (size_t i = 0; i < pending_.size(); ++i)
            append(kinds[i], pending_[i].name.c_str(), pending_[i].name.size());
    }

    struct Pending {
        std::string name;
        unsigned char type;
    };

    const std::string& name_;
    const timespec before_;
    const int fd_;
    const SpreadWork& spread_;
    std::shared_ptr<FolderEntries> entries_;
    std::vector<Pending> pending_;
};

} // namespace

std::shared_ptr<FolderEntries> readFolder(const std::string& path, const SpreadWork& spread) {
    const FolderHandle folder(path.c_str());
    if (folder.fd() < 0)
        throw folderError(errno, path);
    timespec before{};
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    return FolderReader(folder.fd(), path, before, spread).read();
}

bool stillShows(const FolderEntries& entries, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw folderError(errno, path);
    if (!S_ISDIR(st.st_mode))
        throw folderError(ENOTDIR, path);
    return entries.stamp == stampOf(st);
}
