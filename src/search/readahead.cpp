#include "readahead.h"

#include "lists/filelist.h"
#include "tags_report/runerror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What our MP3 library reads of a file it opens: a first window, the whole ID3v2 tag and the
// window after it (the first frames), and the last bytes (ID3v1, APEv2 footer and items).
constexpr size_t HeadWindow = 4096;
constexpr size_t AfterTag = 8192;
constexpr size_t HeadCap = 256 * 1024; // a bigger tag's rest is read by the library itself
constexpr size_t TailWindow = 1024;
// A file this small is read whole in one request, which costs less than two.
constexpr uint64_t WholeFileUpTo = 16 * 1024;
static_assert(WholeFileUpTo >= HeadWindow + TailWindow);
// A folder's files are read in runs of this many by one thread each.
constexpr size_t RunFiles = 8;
// A buffer up to this size is kept for the next file.
constexpr size_t KeptBuffer = 32 * 1024;
// A listing with this many entries to look at spreads them over the readers.
constexpr size_t SpreadFrom = 4;
// How much less the readers weigh than the walk's thread when both want a processor.
constexpr int ReaderNice = 5;
// Readers look at one task in this many whether the storage made them wait.
constexpr int WatchEvery = 8;
// How many of the tasks watched last tell whether the storage makes requests wait.
constexpr int RecentTasks = 64;

// Whether the thread waited on the storage in its requests: a voluntary switch, as a request
// the storage makes wait causes, that kept it longer than a lock inside the system does.
// Being preempted is an involuntary one, and only the requests are watched, not the locks
// between them.
class BlockWatch {
public:
    explicit BlockWatch(bool on) : on_(on) {}
    void begin() {
        if (on_) {
            before_ = switches();
            began_ = Clock::now();
        }
    }
    void end() {
        if (on_ && switches() > before_ && Clock::now() - began_ >= StorageWait)
            blocked_ = true;
    }
    bool blocked() const { return blocked_; }
    bool watched() const { return on_; }

private:
    using Clock = std::chrono::steady_clock;
    // A warm cache's requests wait on the system's own locks for tens of microseconds at most;
    // a disc or a network takes longer.
    static constexpr std::chrono::microseconds StorageWait{100};
    static long switches() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }
    bool on_;
    bool blocked_ = false;
    long before_ = 0;
    Clock::time_point began_;
};

// The end of the ID3v2 tag at the start of `head`, or 0.
uint64_t id3v2End(const FileBytes& head) {
    if (head.size() < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3')
        return 0;
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80)
        return 0;
    const uint64_t size = uint64_t(head[6]) << 21 | uint64_t(head[7]) << 14 |
                          uint64_t(head[8]) << 7 | uint64_t(head[9]);
    return 10 + size + ((head[5] & 0x10) ? 10 : 0);
}

// Reads `n` bytes at `pos` into the end of `out`; false on an error or a short read.
bool readInto(int fd, uint64_t pos, size_t n, FileBytes& out) {
    const size_t at = out.size();
    out.resize(at + n);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, out.data() + at + done, n - done, off_t(pos + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// Reads what our library needs of a file whose size is known: a small file whole, in one
// request; of a bigger one the first window, the rest of an ID3v2 tag with the window after
// it, and the last bytes.
bool readEnds(int fd, PrefetchedFile& bytes) {
    if (bytes.size <= WholeFileUpTo)
        return readInto(fd, 0, size_t(bytes.size), bytes.head);
    if (!readInto(fd, 0, HeadWindow, bytes.head))
        return false;
    const uint64_t tagEnd = id3v2End(bytes.head);
    const size_t head = size_t(std::min<uint64_t>({bytes.size, tagEnd + AfterTag, HeadCap}));
    if (tagEnd > 0 && head > HeadWindow && !readInto(fd, HeadWindow, head - HeadWindow, bytes.head))
        return false;
    if (bytes.head.size() == bytes.size)
        return true;
    const size_t last = size_t(std::min<uint64_t>(bytes.size, TailWindow));
    return readInto(fd, bytes.size - last, last, bytes.tail);
}

std::string childPath(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The full paths of a folder's files that match `pattern`, in the list's order.
std::vector<std::string> matchedFiles(const std::string& folder, const FolderEntries& entries,
                                      const NamePattern& pattern) {
    const auto names = entries.filesMatching(pattern);
    std::vector<std::string> files;
    files.reserve(names->size());
    for (const std::string& name : *names)
        files.push_back(childPath(folder, name));
    return files;
}

// Each reader, and the walk, holds at most one descriptor while it waits for another.
ReadAhead::Limits withReadersFittingDescriptors(ReadAhead::Limits limits) {
    limits.threads = std::clamp(limits.threads, 1, limits.descriptors - 2);
    return limits;
}

} // namespace

// The descriptors of the pool, within a budget: folders stay open for their files and
// subfolders, the most recently used first, so that a name is looked up from a folder near
// it; a new descriptor closes the least recently used folder nobody is using when the budget
// is spent, or waits for one. Each reader and the walk hold at most one descriptor while they
// wait for another, so a budget above their number is never deadlocked. A place is taken and
// given back without the lock while the budget has room: every file takes one.
class ReadAhead::Descriptors {
public:
    explicit Descriptors(int budget) : budget_(budget) {}

    // An open descriptor, closed and given back with the last reference.
    class Descriptor {
    public:
        Descriptor(int fd, Descriptors& owner) : fd_(fd), owner_(owner) {}
        ~Descriptor() {
            ::close(fd_);
            owner_.giveBack();
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int fd() const { return fd_; }

    private:
        int fd_;
        Descriptors& owner_;
    };

    // The folder at `path`, opened from the nearest folder held; null when it cannot be.
    std::shared_ptr<Descriptor> folder(const std::string& path, BlockWatch& watch) {
        std::shared_ptr<Descriptor> base;
        size_t rest = 0;
        {
            std::lock_guard<SpinningMutex> lock(mutex_);
            if (auto hit = find(path))
                return hit;
            base = nearestAbove(path, rest);
        }
        const int fd =
            openFrom(base.get(), path.c_str() + rest, O_RDONLY | O_DIRECTORY | O_CLOEXEC, watch);
        if (fd < 0)
            return nullptr;
        auto opened = std::make_shared<Descriptor>(fd, *this);
        std::lock_guard<SpinningMutex> lock(mutex_);
        if (auto hit = find(path))
            return hit; // another reader was quicker; this one closes
        lru_.emplace_front(path, opened);
        index_[lru_.front().first] = lru_.begin();
        return opened;
    }

    // The folder held nearest above `path`, from which the path goes on at `rest`: a folder
    // that is no longer held is not opened again for its files, only looked up on their way.
    std::shared_ptr<Descriptor> nearest(const std::string& path, size_t& rest) {
        std::lock_guard<SpinningMutex> lock(mutex_);
        return nearestAbove(path, rest);
    }

    // A file for reading at `path`, relative to `base` when there is one.
    std::optional<Descriptor> file(const Descriptor* base, const char* path, BlockWatch& watch) {
        const int fd = openFrom(base, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, watch);
        if (fd < 0)
            return std::nullopt;
        return std::optional<Descriptor>(std::in_place, fd, *this);
    }

    void clear() {
        std::list<std::pair<std::string, std::shared_ptr<Descriptor>>> dropped;
        {
            std::lock_guard<SpinningMutex> lock(mutex_);
            index_.clear();
            dropped.swap(lru_);
        }
    }

    int open() const { return open_; }
    int peak() const { return peak_; }

private:
    // The nearest folder held above `path`; the path from there starts at `rest`.
    std::shared_ptr<Descriptor> nearestAbove(const std::string& path, size_t& rest) {
        for (size_t cut = path.rfind('/'); cut != std::string::npos && cut > 0;
             cut = path.rfind('/', cut - 1)) {
            if (auto base = find(std::string_view(path).substr(0, cut))) {
                rest = cut + 1;
                return base;
            }
        }
        return nullptr;
    }

    // Opens `path`, relative to `base` when there is one, within the budget: the descriptor,
    // or -1 with its place given back.
    int openFrom(const Descriptor* base, const char* path, int flags, BlockWatch& watch) {
        reserve();
        watch.begin();
        const int fd = base ? openat(base->fd(), path, flags) : ::open(path, flags);
        watch.end();
        if (fd < 0)
            giveBack();
        return fd;
    }

    // Takes a place if the budget has one.
    bool tryTake() {
        for (int n = open_; n < budget_;) {
            if (open_.compare_exchange_weak(n, n + 1)) {
                for (int peak = peak_; peak < n + 1 && !peak_.compare_exchange_weak(peak, n + 1);)
                    ;
                return true;
            }
        }
        return false;
    }

    // A place in the budget, made by closing an idle folder if need be.
    void reserve() {
        if (tryTake())
            return;
        std::unique_lock<SpinningMutex> lock(mutex_);
        // Counted before the last look, so that a place given back meanwhile wakes it.
        ++waiting_;
        while (!tryTake()) {
            if (std::shared_ptr<Descriptor> idle = evictIdle()) {
                lock.unlock();
                idle.reset(); // closes, and gives its place back
                lock.lock();
            } else {
                freed_.wait(lock);
            }
        }
        --waiting_;
    }

    void giveBack() {
        --open_;
        if (waiting_ > 0) {
            std::lock_guard<SpinningMutex> lock(mutex_);
            freed_.notify_one();
        }
    }

    // The least recently used folder held only here, taken out of the cache.
    std::shared_ptr<Descriptor> evictIdle() {
        for (auto it = lru_.end(); it != lru_.begin();) {
            --it;
            if (it->second.use_count() == 1) {
                std::shared_ptr<Descriptor> idle = std::move(it->second);
                index_.erase(it->first);
                lru_.erase(it);
                return idle;
            }
        }
        return nullptr;
    }

    std::shared_ptr<Descriptor> find(std::string_view path) {
        const auto it = index_.find(path);
        if (it == index_.end())
            return nullptr;
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }

    const int budget_;
    mutable SpinningMutex mutex_;
    std::condition_variable_any freed_;
    std::list<std::pair<std::string, std::shared_ptr<Descriptor>>> lru_;
    // Keyed by views of the paths in lru_, looked up by parts of paths.
    std::unordered_map<std::string_view, decltype(lru_)::iterator> index_;
    std::atomic<int> open_{0};
    std::atomic<int> peak_{0};
    std::atomic<int> waiting_{0}; // threads waiting for a place
};

struct ReadAhead::Spread {
    Spread(const std::function<void(size_t)>& job, size_t count) : job(job), count(count) {}
    const std::function<void(size_t)>& job;
    const size_t count;
    std::atomic<size_t> next{0}; // the next item nobody took yet
    size_t done = 0;             // under the read-ahead's lock
};

// A folder to list, or a run of a folder's files to read: one thread reads a run, so that a
// folder of a few files costs the lock and a hand-over once, not once a file.
struct ReadAhead::Task : std::enable_shared_from_this<Task> {
    enum class State { Queued, Running, Done, Failed };
    bool listing = false;
    State state = State::Queued;
    Key key;                        // the folder's, or the run's first file's
    std::vector<std::string> paths; // encoded: the folder, or the run's files
    std::shared_ptr<const FolderEntries> entries;
    std::vector<std::unique_ptr<PrefetchedFile>> files; // null where a file could not be read
    size_t bytes = 0;
    const std::string& path() const { return paths.front(); }
};

SpinningMutex::SpinningMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

SpinningMutex::~SpinningMutex() {
    pthread_mutex_destroy(&mutex_);
}

ReadAhead::ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
                     const NamePattern& pattern, Limits limits)
    : pattern_(pattern), limits_(withReadersFittingDescriptors(limits)),
      descriptors_(std::make_unique<Descriptors>(limits_.descriptors)) {
    // The walk holds the start folder already: plan from its listing, here on its thread,
    // since a listing's file matches are filled in on first use.
    auto root = std::make_shared<Task>();
    root->listing = true;
    root->key = {0};
    root->paths = {start};
    std::vector<std::string> files = matchedFiles(root->path(), *startEntries, pattern_);
    std::lock_guard<SpinningMutex> lock(mutex_);
    plan(*root, *startEntries, std::move(files));
}

ReadAhead::~ReadAhead() {
    stop();
}

void ReadAhead::start() {
    started_ = true;
    grow();
}

// The pool starts with one reader and takes one more at each request of the walk while the
// storage makes requests wait: storage that answers at once needs few, one that makes every
// request wait needs many.
void ReadAhead::grow() {
    if (int(pool_.size()) < limits_.threads)
        pool_.emplace_back([this] { work(); });
}

void ReadAhead::stop() {
    run_.reset();
    {
        std::lock_guard<SpinningMutex> lock(mutex_);
        stopping_ = true;
        halt_ = true;
    }
    workToDo_.notify_all();
    taskDone_.notify_all();
    for (std::thread& thread : pool_)
        thread.join();
    pool_.clear();
    std::lock_guard<SpinningMutex> lock(mutex_);
    queuedListings_.clear();
    queuedFiles_.clear();
    unlisted_.clear();
    failed_.clear();
    held_.clear();
    listings_.clear();
    files_.clear();
    descriptors_->clear();
}

void ReadAhead::work() {
    pthread_setname_np(pthread_self(), "readahead"); // for whoever looks at the threads
    // Where a cold disc keeps the processors busy with the readers' requests, the walk's thread
    // comes first: it is the one everything waits for.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), ReaderNice);
    std::unique_lock<SpinningMutex> lock(mutex_);
    while (!stopping_) {
        if (!spreads_.empty()) {
            const std::shared_ptr<Spread> helped = spreads_.front();
            lock.unlock();
            helpWith(*helped);
            lock.lock();
            continue;
        }
        Task* task = pick();
        if (!task) {
            ++idle_;
            workToDo_.wait(lock);
            --idle_;
            continue;
        }
        static thread_local int tasks = 0;
        run(*task, ++tasks % WatchEvery == 0, lock);
    }
}

// The first task in the walk's order that may run now, taken off its queue.
ReadAhead::Task* ReadAhead::pick() {
    const Key* barrier = failed_.empty() ? nullptr : &failed_.begin()->first;
    Tasks* from = nullptr;
    if (!queuedListings_.empty() && foldersAhead_ < limits_.folders &&
        (!barrier || queuedListings_.begin()->first.get() < *barrier))
        from = &queuedListings_;
    // A file only once every folder before it is listed: the walk might not get that far.
    if (!queuedFiles_.empty() && filesAhead_ < limits_.files && bytesAhead_ < limits_.bytes &&
        (unlisted_.empty() || queuedFiles_.begin()->first.get() < unlisted_.begin()->first) &&
        (!from || queuedFiles_.begin()->first.get() < from->begin()->first.get()))
        from = &queuedFiles_;
    if (!from)
        return nullptr;
    Task* task = from->begin()->second.get();
    from->erase(from->begin());
    setRunning(*task);
    return task;
}

// A task taken off its queue now counts against the limits.
void ReadAhead::setRunning(Task& task) {
    task.state = Task::State::Running;
    countAhead(task, 1);
}

// Counts a task's folder or files ahead (`sign` 1), or no longer (-1).
void ReadAhead::countAhead(const Task& task, int sign) {
    if (task.listing)
        foldersAhead_ += sign;
    else
        filesAhead_ += sign * int(task.paths.size());
}

void ReadAhead::run(Task& task, bool watch, std::unique_lock<SpinningMutex>& lock) {
    if (task.listing)
        runListing(task, watch, lock);
    else
        runFiles(task, watch, lock);
}

void ReadAhead::runListing(Task& task, bool watch, std::unique_lock<SpinningMutex>& lock) {
    lock.unlock();
    BlockWatch storage(watch);
    std::shared_ptr<FolderEntries> entries;
    std::vector<std::string> files;
    if (const auto folder = descriptors_->folder(task.path(), storage)) {
        try {
            entries = readFolder(folder->fd(), task.path(),
                                 [this](size_t count, const std::function<void(size_t)>& job) {
                                     spread(count, job);
                                 });
            // Matched here, before the walk's thread sees the listing.
            files = matchedFiles(task.path(), *entries, pattern_);
        } catch (const RunError&) {
            entries.reset();
        }
    }
    noteWaits(storage.watched(), storage.blocked());
    lock.lock();
    if (entries)
        plan(task, *entries, std::move(files));
    task.entries = std::move(entries);
    finish(task, task.entries && task.state == Task::State::Running);
}

void ReadAhead::runFiles(Task& task, bool watch, std::unique_lock<SpinningMutex>& lock) {
    std::vector<std::unique_ptr<PrefetchedFile>> files;
    files.reserve(task.paths.size());
    for (size_t i = 0; i < task.paths.size(); ++i)
        files.push_back(spare());
    lock.unlock();
    BlockWatch storage(watch);
    BlockWatch unwatched(false);
    // A run's files share their folder, and so the folder they are opened from.
    size_t rest = 0;
    const auto base = descriptors_->nearest(task.path(), rest);
    size_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        bool ok = false;
        if (!halt_) {
            // The run's first file tells for the run: watching costs two calls a request.
            BlockWatch& watching = i == 0 ? storage : unwatched;
            if (const auto file =
                    descriptors_->file(base.get(), task.paths[i].c_str() + rest, watching)) {
                struct stat st {};
                watching.begin();
                if (fstat(file->fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
                    files[i]->size = uint64_t(st.st_size);
                    ok = readEnds(file->fd(), *files[i]);
                }
                watching.end();
            }
        }
        if (ok)
            bytes += files[i]->head.size() + files[i]->tail.size();
        else
            files[i].reset(); // a miss: the walk reads it itself, and meets its error
    }
    noteWaits(storage.watched(), storage.blocked());
    lock.lock();
    task.bytes = bytes;
    task.files = std::move(files);
    finish(task, true);
}

// Queues the subfolders and files of a folder just listed, in the walk's order: subfolders
// from the last to the first, then the files.
void ReadAhead::plan(Task& listing, const FolderEntries& entries, std::vector<std::string> files) {
    const size_t subfolders = entries.subfolders.size();
    // The walk stops at a list it cannot fill: nothing in or past it is read ahead.
    if (subfolders > FileList::Capacity || files.size() > FileList::Capacity) {
        listing.state = Task::State::Failed;
        return;
    }
    Key node(listing.key.begin(), listing.key.end() - 1);
    node.push_back(0);
    const auto add = [&](bool isListing, Key key, std::vector<std::string> paths) {
        if (key < walked_)
            return; // the walk is past it
        auto task = std::make_shared<Task>();
        task->listing = isListing;
        task->key = std::move(key);
        task->paths = std::move(paths);
        (isListing ? queuedListings_ : queuedFiles_).emplace(std::cref(task->key), task);
        if (isListing)
            unlisted_[task->key] = task.get();
        ByPath& byPath = isListing ? listings_ : files_;
        byPath.erase(task->path()); // its key views the path of the task it holds
        byPath.emplace(task->path(), std::move(task));
    };
    for (size_t i = 0; i < subfolders; ++i) {
        node.back() = uint32_t(1 + (subfolders - 1 - i));
        Key key;
        key.reserve(node.size() + 1);
        key.assign(node.begin(), node.end());
        key.push_back(0);
        std::vector<std::string> path(1);
        path.front() = childPath(listing.path(), entries.subfolders[i]);
        add(true, std::move(key), std::move(path));
    }
    for (size_t first = 0; first < files.size(); first += RunFiles) {
        node.back() = uint32_t(1 + subfolders + first);
        const auto from = files.begin() + ptrdiff_t(first);
        add(false, node,
            {std::make_move_iterator(from),
             std::make_move_iterator(from + ptrdiff_t(std::min(RunFiles, files.size() - first)))});
    }
}

void ReadAhead::finish(Task& task, bool ok) {
    (task.listing ? counts_.listed : counts_.read) += long(task.paths.size());
    if (task.key < walked_) {
        // Finished after the walk passed it by.
        countAhead(task, -1);
        task.state = Task::State::Failed;
        unlisted_.erase(task.key);
        (task.listing ? listings_ : files_).erase(task.path());
        wake(1);
        return;
    }
    if (task.listing) {
        if (ok) {
            task.state = Task::State::Done;
            unlisted_.erase(task.key);
            held_.emplace(std::cref(task.key), task.shared_from_this());
        } else {
            task.state = Task::State::Failed; // stays in unlisted_: nothing past it is read
            failed_[task.key] = &task;
            countAhead(task, -1);
        }
    } else {
        // A file of the run that could not be read is a miss of its own.
        task.state = Task::State::Done;
        bytesAhead_ += task.bytes;
        held_.emplace(std::cref(task.key), task.shared_from_this());
    }
    if (walkWaiting_)
        taskDone_.notify_one();
    // A listing may have let files through; a failure freed a place.
    wake(task.listing ? queuedFiles_.size() + queuedListings_.size() : ok ? 0 : 1);
}

void ReadAhead::spread(size_t count, const std::function<void(size_t)>& job) {
    if (count < SpreadFrom) {
        for (size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    const auto work = std::make_shared<Spread>(job, count);
    {
        std::lock_guard<SpinningMutex> lock(mutex_);
        spreads_.push_back(work);
        wake(count);
    }
    helpWith(*work);
    std::unique_lock<SpinningMutex> lock(mutex_);
    spreadDone_.wait(lock, [&] { return work->done == work->count; });
}

void ReadAhead::helpWith(Spread& work) {
    size_t mine = 0;
    for (size_t i; (i = work.next.fetch_add(1)) < work.count; ++mine) {
        if (halt_) {
            // Stopping: what nobody took is left undone, the listing thrown away.
            const size_t taken = work.next.exchange(work.count);
            mine += 1 + (taken < work.count ? work.count - taken : 0);
            break;
        }
        work.job(i);
    }
    std::lock_guard<SpinningMutex> lock(mutex_);
    // Every item is taken: nobody else need come.
    std::erase_if(spreads_, [&](const auto& s) { return s.get() == &work; });
    work.done += mine;
    if (work.done == work.count)
        spreadDone_.notify_all();
}

bool ReadAhead::roomAhead() const {
    return filesAhead_ <= limits_.files - limits_.files / 8 &&
           bytesAhead_ <= limits_.bytes - limits_.bytes / 8 &&
           foldersAhead_ <= limits_.folders - limits_.folders / 8;
}

void ReadAhead::noteWaits(bool watched, bool blocked) {
    if (watched) {
        ++watched_;
        if (blocked)
            ++blocked_;
    }
}

// Whether many of the recent tasks watched waited on the storage: on a warm cache a request
// now and then still waits on the system's own locks, and that is no reason to grow.
bool ReadAhead::storageWaitsOften() {
    const int watched = watched_;
    const int blocked = blocked_;
    if (watched >= RecentTasks) {
        // Only the recent tasks count.
        watched_ -= watched / 2;
        blocked_ -= blocked / 2;
    }
    return blocked >= 2 && 2 * blocked >= watched;
}

void ReadAhead::wake(size_t readers) {
    for (size_t i = 0, n = std::min(readers, size_t(idle_)); i < n; ++i)
        workToDo_.notify_one();
}

// A task held done, and taken or passed by: it no longer counts against the limits.
void ReadAhead::forget(Task& task) {
    countAhead(task, -1);
    bytesAhead_ -= task.bytes; // 0 for a listing
    (task.listing ? listings_ : files_).erase(task.path());
}

// The walk has reached `key`: whatever lies before it was passed by and is dropped.
void ReadAhead::passTo(const Key& key) {
    walked_ = std::max(walked_, key);
    const auto dropBefore = [&](auto& tasks) {
        tasks.erase(tasks.begin(), tasks.lower_bound(key));
    };
    for (auto it = held_.begin(); it != held_.end() && it->first.get() < key;) {
        forget(*it->second);
        it = held_.erase(it);
    }
    dropBefore(queuedListings_);
    dropBefore(queuedFiles_);
    dropBefore(unlisted_);
    dropBefore(failed_);
}

std::shared_ptr<ReadAhead::Task> ReadAhead::claim(bool listing, std::string_view path,
                                                  std::unique_lock<SpinningMutex>& lock) {
    if (!started_ && !stopping_)
        start();
    for (auto& file : givenBack_) {
        if (spares_.size() < size_t(limits_.files))
            spares_.push_back(std::move(file));
    }
    givenBack_.clear();
    auto& byPath = listing ? listings_ : files_;
    const auto found = byPath.find(path);
    if (found == byPath.end()) {
        ++counts_.misses;
        return nullptr;
    }
    std::shared_ptr<Task> task = found->second;
    if (task->state == Task::State::Queued) {
        // The pool has not come this far: read it here, as the pool would.
        (listing ? queuedListings_ : queuedFiles_).erase(std::cref(task->key));
        setRunning(*task);
        run(*task, true, lock);
    }
    // The pool grows only while the storage makes requests wait: on a warm cache one reader
    // keeps ahead, and more would only contend for the lock.
    if (storageWaitsOften()) {
        storageWaits_ = true;
        grow();
    }
    // Where the storage answers at once, the walk does the next tasks while a reader finishes
    // this one: sleeping until it is woken costs more than a file's reads.
    while (task->state == Task::State::Running && !storageWaits_ && !stopping_) {
        Task* next = pick();
        if (!next)
            break;
        run(*next, ++walkRuns_ % WatchEvery == 0, lock);
    }
    walkWaiting_ = true;
    taskDone_.wait(lock, [&] { return task->state != Task::State::Running || stopping_; });
    walkWaiting_ = false;
    if (task->state != Task::State::Done) {
        // The walk reads it itself, and meets its error if it has one. A failed listing still
        // holds back what lies past it until the walk is seen to go on.
        ++counts_.misses;
        passTo(task->key);
        if (const auto it = byPath.find(path); it != byPath.end())
            byPath.erase(it);
        return nullptr;
    }
    // Taken, and nothing before it will be asked for.
    held_.erase(std::cref(task->key));
    forget(*task);
    if (listing)
        ++counts_.listingsTaken;
    passTo(task->key);
    // A place ahead is free again. A reader stopped by the limits waits for a few: woken for
    // each, it would sleep again after one task.
    if (roomAhead())
        wake(1);
    return task;
}

std::shared_ptr<const FolderEntries> ReadAhead::take(const std::string& path) {
    run_.reset(); // the walk left the run's folder
    std::unique_lock<SpinningMutex> lock(mutex_);
    const auto task = claim(true, path, lock);
    return task ? task->entries : nullptr;
}

std::unique_ptr<PrefetchedFile> ReadAhead::takeFile(std::string_view path) {
    const std::string_view wanted = path;
    // The next file of the run taken last is the walk's own already: no lock.
    if (!run_ || runNext_ >= run_->paths.size() || run_->paths[runNext_] != wanted) {
        run_.reset();
        std::unique_lock<SpinningMutex> lock(mutex_);
        run_ = claim(false, wanted, lock);
        runNext_ = 0;
        if (!run_)
            return nullptr;
    }
    std::unique_ptr<PrefetchedFile> file = std::move(run_->files[runNext_++]);
    ++(file ? runTaken_ : runMissed_);
    return file;
}

void ReadAhead::giveBack(std::unique_ptr<PrefetchedFile> file) {
    // Kept on the walk's thread until its next request takes the lock anyway.
    if (file && file->head.capacity() <= KeptBuffer && file->tail.capacity() <= KeptBuffer &&
        givenBack_.size() < size_t(limits_.files))
        givenBack_.push_back(std::move(file));
}

std::unique_ptr<PrefetchedFile> ReadAhead::spare() {
    if (spares_.empty())
        return std::make_unique<PrefetchedFile>();
    std::unique_ptr<PrefetchedFile> file = std::move(spares_.back());
    spares_.pop_back();
    file->size = 0;
    file->head.clear();
    file->tail.clear();
    return file;
}

ReadAhead::Counts ReadAhead::counts() const {
    std::lock_guard<SpinningMutex> lock(mutex_);
    Counts counts = counts_;
    counts.filesTaken = runTaken_;
    counts.misses += runMissed_;
    counts.peakDescriptors = descriptors_->peak();
    return counts;
}

int ReadAhead::openDescriptors() const {
    return descriptors_->open();
}
