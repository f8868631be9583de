#include "textfile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file-size limit should fail the write with EFBIG, not kill the process mid-search.
void ignoreFileSizeSignal() {
    static const bool done = [] {
        struct sigaction action = {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGXFSZ, &action, nullptr);
        return true;
    }();
    (void)done;
}

// Where the bytes written through `fd` begin: a file appended to keeps its length, one written
// at a position keeps what stands before it; a pipe or a device has nothing to cut.
int64_t startOf(int fd) {
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    if (fcntl(fd, F_GETFL) & O_APPEND)
        return status.st_size;
    return lseek(fd, 0, SEEK_CUR);
}

} // namespace

TextFile::~TextFile() {
    close();
}

int TextFile::create(const std::string& name) {
    close();
    ignoreFileSizeSignal();
    // In a folder others can write to, the name may be a planted link (to a file of ours) or
    // FIFO (which would block here and hand the rows to its reader): neither follow nor wait,
    // and empty nothing before the file is known to be a plain one.
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == ENXIO ? NotRegularFile : errno; // ENXIO: a FIFO nobody reads
    struct stat status = {};
    int err = 0;
    if (fstat(fd, &status) != 0)
        err = errno;
    else if (!S_ISREG(status.st_mode))
        err = NotRegularFile;
    else if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        ::close(fd);
        return err;
    }
    fd_ = fd;
    start_ = 0;
    return 0;
}

int TextFile::openStandardOutput() {
    close();
    ignoreFileSizeSignal();
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    fd_ = fd;
    start_ = startOf(fd);
    return 0;
}

int TextFile::write(std::string_view bytes) {
    tornWriteLeft_ = false;
    if (fd_ < 0)
        return EBADF;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // No progress and no reason: never loop forever.
            const int err = n < 0 ? errno : EIO;
            // A torn line is corrupt data to every reader of the file. Where the cut fails,
            // too, the error still reaches the user.
            if (left != bytes.size())
                tornWriteLeft_ = !cutBack(static_cast<int64_t>(bytes.size() - left));
            return err;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

bool TextFile::cutBack(int64_t written) {
    // An appending write leaves the position at the file's end, as any other leaves it after
    // its bytes.
    struct stat status = {};
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    if (position < 0 || fstat(fd_, &status) != 0)
        return false;
    const int64_t at = cutPoint(start_, position, status.st_size, written);
    if (at < 0 || ftruncate(fd_, off_t(at)) != 0)
        return false;
    // Whoever writes through this file next (the shell, after the program) goes on from there.
    lseek(fd_, off_t(at), SEEK_SET);
    return true;
}

int TextFile::close() {
    if (fd_ < 0)
        return 0;
    // Linux releases the descriptor even when close fails; never retry it.
    const int result = ::close(fd_);
    fd_ = -1;
    return result < 0 && errno != EINTR ? errno : 0;
}
