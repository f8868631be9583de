#include "readaheadscheduler.h"

#include "fileaccess.h"
#include "lists/filelist.h"
#include "readerthread.h"
#include "readwindows.h"
#include "tags_report/pathseparator.h"
#include "tags_report/runerror.h"
#include "walkorder.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// A file this small is read whole in one request, which costs less than two.
constexpr uint64_t WholeFileUpTo = 16 * 1024;
static_assert(WholeFileUpTo >= vbmp3::kFirstRead + vbmp3::kTailRead);
// A folder's files are read in runs of this many by one thread each.
constexpr size_t RunFiles = 8;
// A buffer up to this size is kept for the next file.
constexpr size_t KeptBuffer = 32 * 1024;
// A listing with this many entries to look at spreads them over the readers.
constexpr size_t SpreadFrom = 4;
// How long the walk looks again before it sleeps until a reader wakes it.
constexpr std::chrono::microseconds WalkSpin{100};
// Readers look at one task in this many whether the storage made them wait.
constexpr int WatchEvery = 8;

std::string childPath(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != PathSeparator)
        path += PathSeparator;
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

} // namespace

struct ReadAheadScheduler::Spread {
    Spread(const std::function<void(size_t)>& job, size_t count) : job(job), count(count) {}
    const std::function<void(size_t)>& job;
    const size_t count;
    std::atomic<size_t> next{0};     // the next item nobody took yet
    std::atomic<bool> failed{false}; // a look threw: the listing is not whole
    size_t done = 0;                 // under the scheduler's lock
};

ReadAheadScheduler::ReadAheadScheduler(const std::string& start, const FolderEntries& startEntries,
                                       const NamePattern& pattern,
                                       const ReadAhead::Settings& settings)
    : pattern_(pattern), limits_(settings.limits), access_(settings.access),
      startThread_(settings.startThread), descriptors_(limits_.descriptors, *access_) {
    // The walk holds the start folder already: plan from its listing, here on its thread,
    // since a listing's file matches are filled in on first use.
    Task root;
    root.listing = true;
    root.key = {0};
    root.paths = {start};
    std::vector<std::string> files = matchedFiles(start, startEntries, pattern_);
    Lock lock(mutex_);
    plan(root, startEntries, std::move(files));
    if (root.state == Task::State::Failed)
        broken_ = true; // the walk stops at the start folder's lists: nothing to read ahead
}

void ReadAheadScheduler::start(Lock& lock) {
    started_ = true;
    const int first = limits_.fixedReaders > 0 ? limits_.fixedReaders : 1;
    for (int i = 0; i < first && !growRefused_; ++i)
        grow(lock);
}

// One more reader, unless the pool is full or the system refused one before. A thread refused
// is a miss like any other fault ahead: the walk reads what no reader does.
void ReadAheadScheduler::grow(Lock& lock) {
    if (growRefused_ || readers_ >= limits_.threads)
        return;
    ++readers_;
    lock.unlock();
    bool started = false;
    try {
        startThread_([self = shared_from_this()] { self->work(); });
        started = true;
    } catch (...) {
    }
    lock.lock();
    if (started) {
        counts_.peakReaders = std::max(counts_.peakReaders, readers_);
    } else {
        --readers_;
        growRefused_ = true;
        poolChanged_.notify_all();
    }
}

void ReadAheadScheduler::stop() {
    {
        Lock lock(mutex_);
        stopping_ = true;
        halt_ = true;
        clear();
        workToDo_.notify_all();
        taskDone_.notify_all();
        spreadDone_.notify_all();
        poolChanged_.notify_all();
    }
    descriptors_.halt();
}

void ReadAheadScheduler::breakDown() {
    Lock lock(mutex_);
    breakDown(lock);
}

void ReadAheadScheduler::breakDown(Lock&) {
    broken_ = true;
    halt_ = true;
    workToDo_.notify_all();
    taskDone_.notify_all();
    spreadDone_.notify_all();
    poolChanged_.notify_all();
}

// Drops everything queued and held. Under the lock.
void ReadAheadScheduler::clear() {
    queuedListings_.clear();
    queuedFiles_.clear();
    unlisted_.clear();
    failed_.clear();
    held_.clear();
    listings_.clear();
    files_.clear();
    spares_.clear();
    filesAhead_ = 0;
    bytesAhead_ = 0;
    foldersAhead_ = 0;
}

void ReadAheadScheduler::work() {
    becomeReader();
    Lock lock(mutex_);
    try {
        int tasks = 0;
        while (!stopping_ && !broken_) {
            if (!spreads_.empty()) {
                const std::shared_ptr<Spread> helped = spreads_.front();
                lock.unlock();
                helpWith(*helped);
                lock.lock();
                continue;
            }
            const std::shared_ptr<Task> task = pick();
            if (!task) {
                ++idle_;
                poolChanged_.notify_all();
                workToDo_.wait(lock);
                --idle_;
                continue;
            }
            run(task, ++tasks % WatchEvery == 0, false, lock);
        }
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        breakDown(lock);
    }
    --readers_;
    poolChanged_.notify_all();
}

// The queue whose first task in the walk's order may run now, or null.
ReadAheadScheduler::Tasks* ReadAheadScheduler::next() {
    if (stopping_ || broken_)
        return nullptr;
    Tasks* from = nullptr;
    if (!queuedListings_.empty() && foldersAhead_ < limits_.folders &&
        (failed_.empty() || queuedListings_.begin()->first.get() < *failed_.begin()))
        from = &queuedListings_;
    // A file only once every folder before it is listed: the walk might not get that far.
    if (!queuedFiles_.empty()) {
        const Task& files = *queuedFiles_.begin()->second;
        if ((filesAhead_ == 0 || filesAhead_ + int(files.paths.size()) <= limits_.files) &&
            bytesAhead_ < limits_.bytes && (unlisted_.empty() || files.key < *unlisted_.begin()) &&
            (!from || files.key < from->begin()->first.get()))
            from = &queuedFiles_;
    }
    return from;
}

// The first task in the walk's order that may run now, taken off its queue.
std::shared_ptr<ReadAheadScheduler::Task> ReadAheadScheduler::pick() {
    Tasks* from = next();
    if (!from)
        return nullptr;
    std::shared_ptr<Task> task = from->begin()->second;
    from->erase(from->begin());
    setRunning(*task);
    return task;
}

void ReadAheadScheduler::setRunning(Task& task) {
    task.state = Task::State::Running;
    countAhead(task, 1);
}

// Counts a task's folder or files ahead (`sign` 1), or no longer (-1).
void ReadAheadScheduler::countAhead(const Task& task, int sign) {
    if (task.listing) {
        foldersAhead_ += sign;
        counts_.peakFolders = std::max(counts_.peakFolders, foldersAhead_);
    } else {
        filesAhead_ += sign * int(task.paths.size());
        counts_.peakFiles = std::max(counts_.peakFiles, filesAhead_);
    }
}

// A fault in a task, other than the storage refusing a request, ends the read-ahead: the
// walk then reads everything itself, as without it.
void ReadAheadScheduler::run(const std::shared_ptr<Task>& task, bool watch, bool onWalk,
                             Lock& lock) {
    try {
        if (task->listing)
            runListing(task, watch, onWalk, lock);
        else
            runFiles(task, watch, onWalk, lock);
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        breakDown(lock);
    }
}

void ReadAheadScheduler::runListing(const std::shared_ptr<Task>& held, bool watch, bool onWalk,
                                    Lock& lock) {
    Task& task = *held;
    lock.unlock();
    BlockWatch storage(watch);
    std::shared_ptr<FolderEntries> entries;
    std::vector<std::string> files;
    if (const auto folder = descriptors_.folder(task.path(), storage, !onWalk)) {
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
    if (entries && task.state == Task::State::Running && !halt_)
        plan(task, *entries, std::move(files));
    task.entries = std::move(entries);
    finish(held, task.entries && task.state == Task::State::Running);
}

void ReadAheadScheduler::runFiles(const std::shared_ptr<Task>& held, bool watch, bool onWalk,
                                  Lock& lock) {
    Task& task = *held;
    std::vector<std::unique_ptr<PrefetchedFile>> files;
    files.reserve(task.paths.size());
    for (size_t i = 0; i < task.paths.size(); ++i)
        files.push_back(spare());
    lock.unlock();
    BlockWatch storage(watch);
    BlockWatch unwatched(false);
    // A run's files share their folder, and so the folder they are opened from.
    size_t rest = 0;
    auto base = descriptors_.nearest(task.path(), rest);
    size_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        bool ok = false;
        if (!halt_) {
            // The run's first file tells for the run: watching costs two calls a request.
            BlockWatch& watching = i == 0 ? storage : unwatched;
            using Refusal = DescriptorBudget::Refusal;
            Refusal refusal = Refusal::None;
            auto file = descriptors_.file(base.get(), task.paths[i].c_str() + rest, watching,
                                          !onWalk, refusal);
            if (!file && refusal == Refusal::Full && base && !onWalk) {
                // No place free: wait for one holding none, as the budget's waits need.
                base.reset();
                rest = 0;
                file = descriptors_.file(nullptr, task.paths[i].c_str(), watching, true, refusal);
            }
            if (file) {
                PrefetchedFile& held = *files[i];
                watching.begin();
                ok = access_->identify(file->fd(), held.size, held.identity) && held.size > 0 &&
                     readEnds(file->fd(), held);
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
    finish(held, true);
}

// Reads `n` bytes at `pos` into the end of `out`; false on an error or a short read.
bool ReadAheadScheduler::readInto(int fd, uint64_t pos, size_t n, FileBytes& out) {
    const size_t at = out.size();
    out.resize(at + n);
    return access_->readAt(fd, pos, out.data() + at, n);
}

// Reads what our library needs of a file whose size is known: a small file whole, in one
// request; of a bigger one its first read and its last window. The rest of a tag bigger than
// the first read is left to the library, which skips the frames it does not want (cover art).
bool ReadAheadScheduler::readEnds(int fd, PrefetchedFile& bytes) {
    if (bytes.size <= WholeFileUpTo)
        return readInto(fd, 0, size_t(bytes.size), bytes.head);
    if (!readInto(fd, 0, vbmp3::kFirstRead, bytes.head))
        return false;
    const size_t last = size_t(std::min<uint64_t>(bytes.size, vbmp3::kTailRead));
    return readInto(fd, bytes.size - last, last, bytes.tail);
}

// Queues the subfolders and files of a folder just listed, in the walk's order.
void ReadAheadScheduler::plan(Task& listing, const FolderEntries& entries,
                              std::vector<std::string> files) {
    const std::ptrdiff_t subfolders = entries.subfolders.size();
    // The walk stops at a list it cannot fill: nothing in or past it is read ahead.
    if (subfolders > FileList::Capacity || std::ptrdiff_t(files.size()) > FileList::Capacity) {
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
        if (!isListing) {
            task->planned = plannedPaths_;
            *plannedPaths_ += long(task->paths.size());
            counts_.peakPaths = std::max(counts_.peakPaths, long(*plannedPaths_));
        }
        (isListing ? queuedListings_ : queuedFiles_).emplace(std::cref(task->key), task);
        if (isListing)
            unlisted_.insert(task->key);
        ByPath& byPath = isListing ? listings_ : files_;
        byPath.erase(task->path()); // its key views the path of the task it holds
        byPath.emplace(task->path(), std::move(task));
    };
    for (std::ptrdiff_t i = 0; i < subfolders; ++i) {
        node.back() = uint32_t(1 + entriesBefore(i, subfolders));
        Key key;
        key.reserve(node.size() + 1);
        key.assign(node.begin(), node.end());
        key.push_back(0);
        std::vector<std::string> path(1);
        path.front() = childPath(listing.path(), entries.subfolders[i]);
        add(true, std::move(key), std::move(path));
    }
    // Runs past the paths' limit are not planned: the walk reads those files itself.
    for (size_t first = 0; first < files.size() && *plannedPaths_ < limits_.paths;
         first += RunFiles) {
        node.back() = uint32_t(1 + subfolders + std::ptrdiff_t(first));
        const auto from = files.begin() + std::ptrdiff_t(first);
        const size_t n = std::min(RunFiles, files.size() - first);
        add(false, node,
            {std::make_move_iterator(from), std::make_move_iterator(from + std::ptrdiff_t(n))});
    }
}

void ReadAheadScheduler::finish(const std::shared_ptr<Task>& held, bool ok) {
    Task& task = *held;
    (task.listing ? counts_.listed : counts_.read) += long(task.paths.size());
    if (stopping_ || broken_) {
        // Stopped meanwhile: what it read is dropped with the task.
        task.state = Task::State::Failed;
        taskDone_.notify_all();
        return;
    }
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
            held_.emplace(std::cref(task.key), held);
        } else {
            task.state = Task::State::Failed; // stays in unlisted_: nothing past it is read
            failed_.insert(task.key);
            countAhead(task, -1);
        }
    } else {
        // A file of the run that could not be read is a miss of its own.
        task.state = Task::State::Done;
        bytesAhead_ += task.bytes;
        counts_.peakBytes = std::max(counts_.peakBytes, bytesAhead_);
        held_.emplace(std::cref(task.key), held);
    }
    if (walkWaiting_)
        taskDone_.notify_one();
    // A listing may have let files through; a failure freed a place.
    wake(task.listing ? queuedFiles_.size() + queuedListings_.size() : ok ? 0 : 1);
}

// Runs job(0) .. job(count - 1) on this thread and every reader free to help: a parallel-for.
// A look that throws makes the listing throw, once every look has ended.
void ReadAheadScheduler::spread(size_t count, const std::function<void(size_t)>& job) {
    if (count < SpreadFrom) {
        for (size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    const auto work = std::make_shared<Spread>(job, count);
    {
        Lock lock(mutex_);
        ++counts_.spreads;
        spreads_.push_back(work);
        wake(count);
    }
    helpWith(*work);
    {
        Lock lock(mutex_);
        spreadDone_.wait(lock, [&] { return work->done == work->count; });
    }
    if (work->failed || halt_)
        throw std::runtime_error("a listing's looks did not all run");
}

void ReadAheadScheduler::helpWith(Spread& work) {
    size_t mine = 0;
    for (size_t i; (i = work.next.fetch_add(1)) < work.count; ++mine) {
        if (halt_) {
            // Stopping: what nobody took is left undone, the listing thrown away.
            const size_t taken = work.next.exchange(work.count);
            mine += 1 + (taken < work.count ? work.count - taken : 0);
            break;
        }
        try {
            work.job(i);
        } catch (...) {
            work.failed = true;
        }
    }
    Lock lock(mutex_);
    // Every item is taken: nobody else need come.
    std::erase_if(spreads_, [&](const auto& s) { return s.get() == &work; });
    work.done += mine;
    if (work.done == work.count)
        spreadDone_.notify_all();
}

bool ReadAheadScheduler::roomAhead() const {
    return filesAhead_ <= limits_.files - limits_.files / 8 &&
           bytesAhead_ <= limits_.bytes - limits_.bytes / 8 &&
           foldersAhead_ <= limits_.folders - limits_.folders / 8;
}

void ReadAheadScheduler::noteWaits(bool watched, bool blocked) {
    if (watched) {
        ++watched_;
        if (blocked)
            ++blocked_;
    }
}

void ReadAheadScheduler::wake(size_t readers) {
    for (size_t i = 0, n = std::min(readers, size_t(idle_)); i < n; ++i)
        workToDo_.notify_one();
}

// A task held done, and taken or passed by: it no longer counts against the limits.
void ReadAheadScheduler::forget(Task& task) {
    countAhead(task, -1);
    bytesAhead_ -= task.bytes; // 0 for a listing
    (task.listing ? listings_ : files_).erase(task.path());
}

// The walk has reached `key`: whatever lies before it was passed by and is dropped.
void ReadAheadScheduler::passTo(const Key& key) {
    walked_ = std::max(walked_, key);
    for (auto it = held_.begin(); it != held_.end() && it->first.get() < key;) {
        forget(*it->second);
        it = held_.erase(it);
    }
    const auto dropBefore = [&](auto& tasks) {
        tasks.erase(tasks.begin(), tasks.lower_bound(key));
    };
    dropBefore(queuedListings_);
    dropBefore(queuedFiles_);
    dropBefore(unlisted_);
    dropBefore(failed_);
}

std::shared_ptr<ReadAheadScheduler::Task>
ReadAheadScheduler::take(bool listing, std::string_view path, Spares& givenBack) {
    Lock lock(mutex_);
    if (!started_ && !stopping_ && !broken_)
        start(lock);
    for (auto& file : givenBack) {
        if (spares_.size() < size_t(limits_.files))
            spares_.push_back(std::move(file));
    }
    givenBack.clear();
    auto& byPath = listing ? listings_ : files_;
    const auto found = stopping_ || broken_ ? byPath.end() : byPath.find(path);
    if (found == byPath.end()) {
        ++counts_.misses;
        return nullptr;
    }
    std::shared_ptr<Task> task = found->second;
    if (task->state == Task::State::Queued) {
        // The pool has not come this far: read it here, as the pool would.
        (listing ? queuedListings_ : queuedFiles_).erase(std::cref(task->key));
        setRunning(*task);
        run(task, true, true, lock);
    }
    StorageSamples samples{watched_, blocked_};
    const StorageSamples kept = recent(samples);
    watched_ -= samples.watched - kept.watched;
    blocked_ -= samples.blocked - kept.blocked;
    const bool storageSlow = storageWaits(samples);
    if (storageSlow && limits_.fixedReaders == 0)
        grow(lock);
    // The walk runs no task ahead of itself while it waits: a request the storage never
    // answers would keep it from seeing a Cancel.
    // Where the storage answers at once, a reader finishes the task within microseconds: a
    // sleep and a wake-up would cost more.
    for (const auto until = std::chrono::steady_clock::now() + WalkSpin;
         !storageSlow && task->state == Task::State::Running && !stopping_ && !broken_ &&
         std::chrono::steady_clock::now() < until;) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    walkWaiting_ = true;
    taskDone_.wait(lock,
                   [&] { return task->state != Task::State::Running || stopping_ || broken_; });
    walkWaiting_ = false;
    if (stopping_ || broken_) {
        ++counts_.misses;
        return nullptr;
    }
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

std::unique_ptr<PrefetchedFile> ReadAheadScheduler::spare() {
    if (spares_.empty())
        return std::make_unique<PrefetchedFile>();
    std::unique_ptr<PrefetchedFile> file = std::move(spares_.back());
    spares_.pop_back();
    file->size = 0;
    file->identity = {};
    file->head.clear();
    file->tail.clear();
    return file;
}

bool ReadAheadScheduler::idle() const {
    return stopping_ || broken_ || (idle_ == readers_ && spreads_.empty());
}

void ReadAheadScheduler::waitUntilIdle() {
    Lock lock(mutex_);
    poolChanged_.wait(lock, [&] { return idle() && (readers_ == 0 || !next()); });
}

void ReadAheadScheduler::waitUntilGone() {
    Lock lock(mutex_);
    poolChanged_.wait(lock, [&] { return readers_ == 0; });
}

ReadAhead::Counts ReadAheadScheduler::counts() const {
    Lock lock(mutex_);
    ReadAhead::Counts counts = counts_;
    counts.peakDescriptors = descriptors_.peak();
    counts.descriptorWaits = descriptors_.waits();
    counts.foldersAhead = foldersAhead_;
    counts.filesAhead = filesAhead_;
    counts.bytesAhead = bytesAhead_;
    return counts;
}
