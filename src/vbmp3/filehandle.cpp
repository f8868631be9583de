#include "filehandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vbmp3 {

bool FileHandle::open(const char* path, const Prefetched& bytes) {
    close();
    if (bytes.size == 0 || bytes.headSize > bytes.size || bytes.tailSize > bytes.size ||
        (bytes.headSize > 0 && !bytes.head) || (bytes.tailSize > 0 && !bytes.tail))
        return false;
    held_ = bytes;
    stale_ = false;
    size_ = bytes.size;
    path_ = path;
    prefetched_ = true;
    return true;
}

namespace {

// A regular, non-empty file open for reading, or -1.
int openRegular(const char* path, uint64_t& size, struct stat* seen = nullptr) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    if (seen)
        *seen = st;
    return fd;
}

// Whether the file seen is the one the bytes held were read from.
bool sameFile(const struct stat& st, const FileHandle::Prefetched& held) {
    return uint64_t(st.st_size) == held.size &&
           (held.inode == 0 ||
            (uint64_t(st.st_dev) == held.device && uint64_t(st.st_ino) == held.inode &&
             int64_t(st.st_mtim.tv_sec) == held.modifiedSeconds &&
             int64_t(st.st_mtim.tv_nsec) == held.modifiedNanoseconds));
}

} // namespace

bool FileHandle::open(const char* path) {
    close();
    stale_ = false;
    fd_ = openRegular(path, size_);
    return fd_ >= 0;
}

void FileHandle::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
    path_ = nullptr;
    prefetched_ = false;
}

long FileHandle::readAt(uint64_t pos, void* buf, size_t n) const {
    if (prefetched_) {
        if (pos + n <= held_.headSize) {
            std::memcpy(buf, held_.head + pos, n);
            return static_cast<long>(n);
        }
        const uint64_t tailStart = size_ - held_.tailSize;
        if (pos >= tailStart && pos + n <= size_) {
            std::memcpy(buf, held_.tail + (pos - tailStart), n);
            return static_cast<long>(n);
        }
        if (fd_ < 0) {
            // The file must still be the one whose bytes were handed over.
            uint64_t size = 0;
            struct stat st {};
            const int fd = path_ ? openRegular(path_, size, &st) : -1;
            if (fd >= 0 && !sameFile(st, held_)) {
                ::close(fd);
                stale_ = true;
                return -1;
            }
            fd_ = fd;
            if (fd_ < 0)
                return -1;
        }
    }
    size_t done = 0;
    while (done < n) {
        ssize_t r =
            ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(pos + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break; // the file shrank under us
        done += static_cast<size_t>(r);
    }
    return static_cast<long>(done);
}

} // namespace vbmp3
