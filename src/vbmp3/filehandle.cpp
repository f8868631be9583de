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
    size_ = bytes.size;
    path_ = path;
    prefetched_ = true;
    return true;
}

namespace {

// A regular, non-empty file open for reading, or -1.
int openRegular(const char* path, uint64_t& size) {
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
    return fd;
}

} // namespace

bool FileHandle::open(const char* path) {
    close();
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
            const int fd = path_ ? openRegular(path_, size) : -1;
            if (fd >= 0 && size != size_)
                ::close(fd);
            else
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
