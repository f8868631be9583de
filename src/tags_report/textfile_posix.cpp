#include "textfile.h"

#include "unfinishedname.h"

#include <cerrno>
#include <climits>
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

// Opens the report's name for writing, if it is a plain file, into `fd`: in a folder others can
// write to, the name may be a planted link (to a file of ours) or FIFO (which would block here
// and hand the rows to its reader): neither follow nor wait.
int openPlainFile(const std::string& name, int flags, int& fd, struct stat& status) {
    fd = ::open(name.c_str(), flags | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == ENXIO ? TextFile::NotRegularFile : errno; // ENXIO: a FIFO nobody reads
    int err = 0;
    if (fstat(fd, &status) != 0)
        err = errno;
    else if (!S_ISREG(status.st_mode))
        err = TextFile::NotRegularFile;
    if (err != 0) {
        ::close(fd);
        fd = -1;
    }
    return err;
}

// Where an interrupt that ends the process at once finds the replacement to remove.
UnfinishedName<char, PATH_MAX> unfinished;

} // namespace

int TextFile::create(const std::string& name) {
    discard();
    ignoreFileSizeSignal();
    // Nothing is emptied before the file is known to be a plain one.
    int fd = -1;
    struct stat status = {};
    int err = openPlainFile(name, O_CREAT, fd, status);
    if (err != 0)
        return err;
    if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errno;
        ::close(fd);
        return err;
    }
    fd_ = fd;
    start_ = 0;
    return 0;
}

unsigned long TextFile::processId() {
    return static_cast<unsigned long>(getpid());
}

int TextFile::checkReplaced(const std::string& name, int& permissions) {
    ignoreFileSizeSignal();
    int fd = -1;
    struct stat old = {};
    const int err = openPlainFile(name, 0, fd, old);
    if (err != 0) // ENOENT: none yet; a missing folder is told when the new file cannot be made
        return err == ENOENT ? 0 : err;
    ::close(fd);
    // The old file's permissions go to the new one, as writing it in place kept them.
    permissions = int(old.st_mode & 0777);
    return 0;
}

int TextFile::createNew(const std::string& name, int permissions) {
    const mode_t mode = permissions < 0 ? 0666 : mode_t(permissions);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    if (permissions >= 0)
        fchmod(fd, mode); // past the umask, as the old file had them
    fd_ = fd;
    return 0;
}

int TextFile::closeDescriptor(int fd, bool sync) {
    int err = sync && fsync(fd) != 0 ? errno : 0;
    // Linux releases the descriptor even when close fails; never retry it.
    if (::close(fd) != 0 && err == 0 && errno != EINTR)
        err = errno;
    return err;
}

int TextFile::renameOver(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void TextFile::removeName(const std::string& name) {
    ::unlink(name.c_str());
}

void TextFile::holdUnfinished(const std::string& name) {
    unfinished.hold(name);
}

void TextFile::forgetUnfinished() {
    unfinished.forget();
}

void TextFile::removeUnfinished() {
    if (const char* name = unfinished.name())
        ::unlink(name);
}

int TextFile::openStandardOutput() {
    discard();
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
