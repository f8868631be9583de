/*
 * Walks a folder tree, counting .mp3 files and reading the fewest bytes any search of each file
 * needs, either on one thread or on a pool of threads. list() reads one folder and reuses a single
 * path string, appending each name and cutting it back afterwards; kindOf() sorts each entry into
 * folder, mp3 or other. SequentialWalk recurses depth first and adds up the results in a Walk.
 * ParallelWalk keeps a deque of folders and files under a mutex, and workers pop items from it;
 * busy_ counts the items in progress so that the workers can tell when the walk has ended.
 * readEnds() and readId3v2() return the number of bytes they read, and that number is added into
 * Walk::bytes.
 */
#include "floors.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace floors {

namespace {

// Matches any name of four or more characters ending in .mp3 in any case: "a.MP3" matches, "mp3"
// does not.
bool isMp3Name(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".mp3") == 0;
}

enum class Kind { Folder, Mp3, Other };

constexpr ssize_t Chunk = 4096; // what the ID3v2 floor reads at a time

// Each of the four bytes gives its low 7 bits, so the result has 28 bits: the bytes 00 00 02 01
// give 2<<7 | 1 = 257.
unsigned long syncsafe(const unsigned char* p) {
    return (p[0] & 0x7FUL) << 21 | (p[1] & 0x7FUL) << 14 | (p[2] & 0x7FUL) << 7 | (p[3] & 0x7FUL);
}

unsigned long bigEndian(const unsigned char* p, int n) {
    unsigned long v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// One entry of a listing, by the type the listing gives, asking the system only when it
// gives none.
Kind kindOf(const dirent& e, const std::string& path) {
    // lstat does not follow links, so a link to a folder becomes Other and is never walked.
    unsigned char type = e.d_type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0)
            return Kind::Other;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR)
        return Kind::Folder;
    return type == DT_REG && isMp3Name(e.d_name) ? Kind::Mp3 : Kind::Other;
}

// Calls found(path, kind) for each entry of the folder but hidden ones.
template <typename Found> void list(std::string& path, Found&& found) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    const size_t base = path.size();
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        // Cutting path back to base before each name keeps earlier names from piling up. A nested
        // call to found may have made path longer, and this restores it too.
        path.resize(base);
        path += '/';
        path += e->d_name;
        found(path, kindOf(*e, path));
    }
    // path is handed back to the caller exactly as it arrived.
    path.resize(base);
    closedir(dir);
}

long readFile(const char* path, Reads reads) {
    return reads == Reads::Id3v2 ? readId3v2(path) : readEnds(path);
}

// collect may be null. When read is false, files are counted but not opened.
struct SequentialWalk {
    Walk w;
    std::vector<std::string>* collect;
    bool read;
    Reads reads;

    void walk(std::string& path) {
        list(path, [&](std::string& entry, Kind kind) {
            if (kind == Kind::Folder) {
                walk(entry);
            } else if (kind == Kind::Mp3) {
                ++w.files;
                if (collect)
                    collect->push_back(entry);
                if (read)
                    w.bytes += readFile(entry.c_str(), reads);
            }
        });
    }
};

// A queue of folders to list and files to read, shared by the threads; the walk ends when the
// queue is empty and no thread is working on an item that could add to it.
class ParallelWalk {
public:
    ParallelWalk(const std::string& root, Reads reads) : reads_(reads) {
        queue_.push_back({root, Kind::Folder});
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The wait ends when there is work to take or when no thread holds an item that could
            // add more.
            changed_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
            if (queue_.empty())
                return; // nobody busy: nothing more comes
            auto [path, kind] = std::move(queue_.front());
            queue_.pop_front();
            // busy_ is raised before the lock is released. Without this, an idle thread could see
            // an empty queue with busy_ at 0 and leave while this folder is still about to add
            // entries.
            ++busy_;
            lock.unlock();
            if (kind == Kind::Folder)
                listFolder(path);
            else
                readFile(path);
            lock.lock();
            // Only the last item to finish with the queue empty wakes the waiters, so that they
            // return. New entries wake them in listFolder.
            if (--busy_ == 0 && queue_.empty())
                changed_.notify_all();
        }
    }

    Walk result() const { return {files_.load(), bytes_.load()}; }

private:
    // Entries are collected without the lock and then pushed while the lock is held once. Other
    // entries are dropped here, so the queue only ever holds folders and .mp3 files.
    void listFolder(std::string& path) {
        std::vector<std::pair<std::string, Kind>> found;
        list(path, [&](const std::string& entry, Kind kind) {
            if (kind != Kind::Other)
                found.emplace_back(entry, kind);
        });
        if (found.empty())
            return;
        std::lock_guard lock(mutex_);
        for (auto& item : found)
            queue_.push_back(std::move(item));
        changed_.notify_all();
    }

    // files_ and bytes_ are atomic because workers update them outside the mutex.
    void readFile(const std::string& path) {
        ++files_;
        bytes_ += floors::readFile(path.c_str(), reads_);
    }

    const Reads reads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::string, Kind>> queue_;
    int busy_ = 0;
    std::atomic<long> files_{0};
    std::atomic<long> bytes_{0};
};

} // namespace

// A file shorter than 128 bytes gets only its head read, so a 100-byte file counts at most 10
// bytes.
long readEnds(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char head[10];
    char tail[128];
    long got = pread(fd, head, sizeof head, 0);
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof tail))
        got += pread(fd, tail, sizeof tail, st.st_size - static_cast<off_t>(sizeof tail));
    close(fd);
    return got;
}

long readId3v2(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char buf[Chunk];
    // The bytes [start, end) of the file are in buf; end is also how far the file was read.
    off_t start = 0;
    ssize_t got = pread(fd, buf, Chunk, 0);
    long total = got > 0 ? got : 0;
    off_t end = total;
    // Maps a file offset to its place in buf. It is valid only for offsets in [start, end).
    const auto at = [&](off_t pos) { return buf + (pos - start); };
    // A tag needs "ID3" and a major version from 2 to 4 in byte 3.
    if (end >= 10 && std::memcmp(buf, "ID3", 3) == 0 && buf[3] >= 2 && buf[3] <= 4) {
        const int version = buf[3];
        const unsigned char flags = buf[5];
        // The tag spans the 10-byte header plus its syncsafe size. Size bytes 00 00 02 01 give
        // tagEnd = 267.
        const off_t tagEnd = 10 + static_cast<off_t>(syncsafe(buf + 6));
        // A 2.2 frame header is a 3-byte ID and a 3-byte size. In 2.3 and 2.4 it is a 4-byte ID, a
        // 4-byte size and 2 bytes of flags.
        const off_t headerSize = version == 2 ? 6 : 10;
        // The size of a 2.3 extended header leaves out its own 4-byte size field, which is why 4
        // is added. The size in 2.4 counts itself.
        off_t pos = 10;
        // The extended header (2.3, 2.4) comes before the frames; 2.2 has none.
        if (version >= 3 && (flags & 0x40) && end >= 14)
            pos += version == 4 ? static_cast<off_t>(syncsafe(buf + 10))
                                : 4 + static_cast<off_t>(bigEndian(buf + 10, 4));
        // The loop runs only while a whole frame header still fits inside the tag.
        while (pos + headerSize <= tagEnd) {
            if (pos + headerSize > end) {
                // A frame header past what was read: read from it, not the body before it.
                got = pread(fd, buf, Chunk, pos);
                if (got < headerSize)
                    break;
                total += got;
                start = pos;
                end = pos + got;
            }
            const unsigned char* h = at(pos);
            // A frame ID whose first byte is zero marks padding, so no more frames follow.
            if (h[0] == 0)
                break; // padding
            const off_t size = version == 2   ? bigEndian(h + 3, 3)
                               : version == 3 ? bigEndian(h + 4, 4)
                                              : syncsafe(h + 4);
            pos += headerSize + size;
        }
    }
    struct stat st {};
    constexpr off_t TailSize = 128;
    // The tail is skipped when what was read already reaches the end of the file. For example, a
    // 3000-byte file read whole in the first chunk has end equal to its size.
    if (fstat(fd, &st) == 0 && st.st_size >= TailSize && st.st_size > end) {
        got = pread(fd, buf, TailSize, st.st_size - TailSize);
        total += got > 0 ? got : 0;
    }
    close(fd);
    return total;
}

Walk sequential(const std::string& root, std::vector<std::string>* collect, bool read,
                Reads reads) {
    SequentialWalk s{{}, collect, read, reads};
    std::string path = root;
    s.walk(path);
    return s.w;
}

Walk parallel(const std::string& root, int threads, Reads reads) {
    ParallelWalk walk(root, reads);
    {
        // The jthreads join when this block ends, so result() runs only after every worker has
        // returned.
        std::vector<std::jthread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&] { walk.work(); });
    }
    return walk.result();
}

// Uses the same readEnds as a walk with Reads::Ends, in the list's order, with no folder listing.
long readList(const std::vector<std::string>& files) {
    long bytes = 0;
    for (const std::string& f : files)
        bytes += readEnds(f.c_str());
    return bytes;
}

} // namespace floors
