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

bool isMp3Name(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".mp3") == 0;
}

enum class Kind { Folder, Mp3, Other };

// One entry of a listing, by the type the listing gives, asking the system only when it
// gives none.
Kind kindOf(const dirent& e, const std::string& path) {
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
        path.resize(base);
        path += '/';
        path += e->d_name;
        found(path, kindOf(*e, path));
    }
    path.resize(base);
    closedir(dir);
}

struct SequentialWalk {
    Walk w;
    std::vector<std::string>* collect;
    bool read;

    void walk(std::string& path) {
        list(path, [&](std::string& entry, Kind kind) {
            if (kind == Kind::Folder) {
                walk(entry);
            } else if (kind == Kind::Mp3) {
                ++w.files;
                if (collect)
                    collect->push_back(entry);
                if (read)
                    w.bytes += readEnds(entry.c_str());
            }
        });
    }
};

// A queue of folders to list and files to read, shared by the threads; the walk ends when the
// queue is empty and no thread is working on an item that could add to it.
class ParallelWalk {
public:
    explicit ParallelWalk(const std::string& root) { queue_.push_back({root, Kind::Folder}); }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
            if (queue_.empty())
                return; // nobody busy: nothing more comes
            auto [path, kind] = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            if (kind == Kind::Folder)
                listFolder(path);
            else
                readFile(path);
            lock.lock();
            if (--busy_ == 0 && queue_.empty())
                changed_.notify_all();
        }
    }

    Walk result() const { return {files_.load(), bytes_.load()}; }

private:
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

    void readFile(const std::string& path) {
        ++files_;
        bytes_ += readEnds(path.c_str());
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::string, Kind>> queue_;
    int busy_ = 0;
    std::atomic<long> files_{0};
    std::atomic<long> bytes_{0};
};

} // namespace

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

Walk sequential(const std::string& root, std::vector<std::string>* collect, bool read) {
    SequentialWalk s{{}, collect, read};
    std::string path = root;
    s.walk(path);
    return s.w;
}

Walk parallel(const std::string& root, int threads) {
    ParallelWalk walk(root);
    {
        std::vector<std::jthread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&] { walk.work(); });
    }
    return walk.result();
}

long readList(const std::vector<std::string>& files) {
    long bytes = 0;
    for (const std::string& f : files)
        bytes += readEnds(f.c_str());
    return bytes;
}

} // namespace floors
