/*
 * Implements `FileAccess` with POSIX calls. Opens are relative to a folder descriptor through
 * `openat`, or by plain path when `base` is -1. Reads fill whole ranges with `pread`, and `fstat`
 * gives the size and identity.
 */
#include "fileaccess.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int openAt(int base, const char* path, int flags) {
    return base >= 0 ? openat(base, path, flags) : ::open(path, flags);
}
} // namespace

int FileAccess::openFolder(int base, const char* path) {
    return openAt(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int FileAccess::openFile(int base, const char* path) {
    // `O_NONBLOCK` keeps the open of a FIFO from waiting for a writer, and `O_NOCTTY` keeps a
    // terminal from being taken.
    return openAt(base, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

bool FileAccess::identify(int fd, uint64_t& size, FileIdentity& identity) {
    struct stat st {};
    // Anything but a regular file, such as a device or FIFO, yields false.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = uint64_t(st.st_size);
    identity = {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_mtim.tv_sec),
                int64_t(st.st_mtim.tv_nsec)};
    return true;
}

bool FileAccess::readAt(int fd, uint64_t pos, void* into, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, static_cast<char*>(into) + done, n - done, off_t(pos + done));
        if (got < 0 && errno == EINTR)
            continue;
        // A zero return, meaning end of file, counts as a short read.
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

void FileAccess::close(int fd) {
    ::close(fd);
}
