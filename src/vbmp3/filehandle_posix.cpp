/*
 * The POSIX side of FileHandle: openRegular opens the path and checks it with fstat on the same
 * descriptor, and readHandle fills the buffer with repeated pread calls at absolute offsets, so no
 * read moves a shared file position.
 */
#include "filehandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vbmp3 {

FileHandle::Handle FileHandle::openRegular(const char* path, Facts& facts, int& error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return kNoHandle;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return kNoHandle;
    }
    facts.size = st.st_size;
    facts.modified = st.st_mtime;
    // The facts are stored before this check, so a directory or an empty file that is refused
    // still reports its size and time; error is not written on this path.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return kNoHandle;
    }
    return fd;
}

int FileHandle::outOfMemory() {
    return ENOMEM;
}

void FileHandle::closeHandle(Handle handle) {
    ::close(static_cast<int>(handle));
}

long FileHandle::readHandle(Handle handle, uint64_t pos, void* buf, size_t n, int& error) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(static_cast<int>(handle), static_cast<char*>(buf) + done, n - done,
                            static_cast<off_t>(pos + done));
        if (r < 0) {
            // A signal that interrupts pread makes the loop retry at the same offset instead of
            // reporting a failure.
            if (errno == EINTR)
                continue;
            error = errno;
            return -1;
        }
        if (r == 0)
            break; // the file shrank under us
        done += static_cast<size_t>(r);
    }
    return static_cast<long>(done);
}

} // namespace vbmp3
