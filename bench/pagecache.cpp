/*
 * Chooses how to make a tree cold before each timed run and records a line describing the choice.
 * The constructor first reads the start of every sample file so that each one has a page in
 * memory. It then tries drop_caches, if allowed, and after that per-file posix_fadvise, accepting
 * a method only if mincore then shows no sample page left. evict() repeats the chosen method
 * before each run. If mincore reports nothing even right after the reads, the check cannot be
 * made, and a method is accepted on its success alone.
 */
#include "pagecache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* DropCachesFile = "/proc/sys/vm/drop_caches";

// Only the first 4096 bytes are read: enough to give the check a page to look for.
void readStart(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buf[4096];
    [[maybe_unused]] const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
}

bool dropCaches(std::string& error) {
    // drop_caches frees clean pages only.
    sync(); // dirty pages would stay
    const int fd = open(DropCachesFile, O_WRONLY | O_CLOEXEC);
    // Writing 3 frees the page cache along with dentries and inodes. The write needs root;
    // otherwise errno is kept as the reason.
    if (fd < 0 || write(fd, "3\n", 2) != 2) {
        error = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

// Each file's pages, then each folder's once it has been listed.
void adviseTree(int dirFd) {
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // With O_NOFOLLOW, a symbolic link fails to open and is skipped, so the walk never leaves
        // the tree.
        const int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            adviseTree(fd);
        } else {
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
    // The folder's own pages are advised away after its entries, since listing it would read them
    // back in.
    posix_fadvise(dirfd(dir), 0, 0, POSIX_FADV_DONTNEED);
    closedir(dir);
}

bool adviseDontNeed(const std::string& root, std::string& error) {
    // Dirty pages are not dropped by POSIX_FADV_DONTNEED, so they are written first.
    sync();
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    adviseTree(fd);
    return true;
}

} // namespace

PageCache::PageCache(const std::string& root, const std::vector<std::string>& sample,
                     bool allowDrop)
    : root_(root), sample_(sample) {
    for (const std::string& f : sample_)
        readStart(f);
    // A sum of zero right after reading means mincore gives no answer here, and every later check
    // is skipped.
    const bool checkable = residentSample() > 0;
    const std::string checked =
        checkable ? "; checked: none of " + std::to_string(sample_.size()) +
                        " sample files kept a page in memory"
                  : "; not checked (the system does not tell which pages are in memory)";

    // "not used" remains only when dropping was not allowed. Otherwise evictBy clears the string,
    // and an empty string afterwards means the drop worked but the check failed.
    std::string dropError = "not used";
    if (allowDrop && evictBy(Method::DropCaches, dropError) &&
        (!checkable || residentSample() == 0)) {
        method_ = Method::DropCaches;
        description_ = "cold: sync and echo 3 > /proc/sys/vm/drop_caches before each timed run "
                       "(page cache, dentries and inodes)" +
                       checked;
        return;
    }
    if (dropError.empty())
        dropError = "dropped, yet sample files kept pages in memory";
    // The sample is read again because the drop may already have evicted it, which would make the
    // fadvise check prove nothing.
    for (const std::string& f : sample_)
        readStart(f);
    std::string adviseError;
    if (evictBy(Method::Fadvise, adviseError) && (!checkable || residentSample() == 0)) {
        method_ = Method::Fadvise;
        description_ = "cold: drop_caches: " + dropError +
                       "; instead each file's and folder's pages evicted with "
                       "posix_fadvise(POSIX_FADV_DONTNEED) before each timed run (dentries and "
                       "inodes stay cached, and ext4 keeps folders in the device's cache)" +
                       checked;
        return;
    }
    description_ = "cold: skipped: drop_caches: " + dropError + "; posix_fadvise: " +
                   (adviseError.empty() ? "left sample files' pages in memory" : adviseError);
}

bool PageCache::evict() const {
    std::string error;
    // Method None returns false without trying anything.
    return method_ != Method::None && evictBy(method_, error);
}

bool PageCache::evictBy(Method m, std::string& error) const {
    error.clear();
    switch (m) {
    case Method::DropCaches:
        return dropCaches(error);
    case Method::Fadvise:
        return adviseDontNeed(root_, error);
    case Method::None:
        break;
    }
    return false;
}

// Files whose pages cannot be counted (-1) add 0.
long PageCache::residentSample() const {
    long pages = 0;
    for (const std::string& f : sample_)
        pages += std::max(0L, residentPages(f));
    return pages;
}

// mincore fills one byte per page of the mapping, and bit 0 marks a page in memory. A 10,000-byte
// file with 4096-byte pages needs 3 bytes.
long PageCache::residentPages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size == 0) {
        close(fd);
        // An empty file returns 0 without mapping it, since a mapping needs a nonzero length.
        return st.st_size == 0 ? 0 : -1;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    // Once the file is mapped, closing the descriptor leaves the mapping usable until munmap.
    close(fd);
    if (map == MAP_FAILED)
        return -1;
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in((length + pageSize - 1) / pageSize);
    long pages = -1;
    if (mincore(map, length, in.data()) == 0) {
        pages = 0;
        for (unsigned char c : in)
            pages += c & 1;
    }
    munmap(map, length);
    return pages;
}
