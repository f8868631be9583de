#include "readerpool.h"

#include "readerthread.h"
#include "tags_report/runerror.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <thread>

namespace {
// How long the walk waits for a reader before the window takes input again: the pump's pace.
constexpr std::chrono::milliseconds PumpEvery{5};
// A listing that failed is read once more: a share's hiccup is no reason to end the search.
constexpr int ListingAttempts = 2;
// A request short of descriptors or memory is made again after a pause, doubled each time:
// others give back what they hold. The last outcome is final, with its reason.
constexpr int ResourceAttempts = 8;
constexpr std::chrono::milliseconds FirstPause{1};
// Listings of up to this many entries tell whether the storage makes requests wait; a wider one
// takes long on any storage (sorting thousands of names), which time alone would take for it.
constexpr size_t TimedListing = 256;
// Once as many requests as tell were watched, one in this many is: a watch costs more than a
// request answered from memory would bear, and a storage that waits shows it at any of them.
constexpr long WatchEvery = 16;

void pauseAfter(int attempt) {
    std::this_thread::sleep_for(FirstPause * (1 << (attempt - 1)));
}
} // namespace

// A listing's looks at its entries, handed out one at a time.
struct ReaderPool::Looks {
    Looks(size_t count, const std::function<void(size_t)>& job) : count(count), job(job) {}
    const size_t count;
    const std::function<void(size_t)>& job; // the listing's reader waits for every helper
    std::atomic<size_t> next{0};            // the first look nobody took yet
    int helpers = 0;          // under the lock: readers making looks, the listing's own among them
    std::exception_ptr error; // under the lock: the first a look threw, for the listing's reader
};

ReaderPool::ReaderPool(const NamePattern& pattern, AheadPlan::Limits limits,
                       const FileReader& reader, Requests requests)
    : reader_(reader), requests_(std::move(requests)), plan_(pattern, limits),
      spread_(
          [this](size_t count, const std::function<void(size_t)>& job) { spread(count, job); }) {}

// On the listing's reader. Where every look waits on the storage, a folder of many subfolders
// looked at by one reader costs a wait each while the others have nothing to do.
void ReaderPool::spread(size_t count, const std::function<void(size_t)>& job) {
    Lock lock(mutex_);
    // Readers busy now may help once their tasks end.
    if (readers_ < 2 || count < 2 || halted()) {
        lock.unlock();
        for (size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    const auto looks = std::make_shared<Looks>(count, job);
    looks_.push_back(looks);
    for (size_t i = std::min(size_t(idle_), count - 1); i > 0; --i)
        workToDo_.notify_one();
    ++looks->helpers;
    help(*looks, lock);
    // The job lives on this reader's stack.
    looksDone_.wait(lock, [&] { return looks->helpers == 0; });
    if (looks->error)
        std::rethrow_exception(looks->error);
}

// Under the lock, counted among the helpers: makes looks until none is left, then leaves.
void ReaderPool::help(Looks& looks, Lock& lock) {
    lock.unlock();
    std::exception_ptr error;
    try {
        for (size_t i = 0; !halted() && (i = looks.next++) < looks.count;)
            looks.job(i);
    } catch (...) {
        error = std::current_exception();
        looks.next = looks.count;
    }
    lock.lock();
    if (error && !looks.error)
        looks.error = error;
    std::erase_if(looks_, [&](const auto& shared) { return shared.get() == &looks; });
    if (--looks.helpers == 0)
        looksDone_.notify_all();
}

void ReaderPool::start(int count, const StartThread& startThread) {
    prepareReaders();
    for (int i = 0; i < count; ++i) {
        bool walksOwn = false;
        {
            Lock lock(mutex_);
            if (halted())
                return;
            ++readers_;
            walksOwn = counts_.readers == 0 && readers_ == 1;
        }
        try {
            startThread([self = shared_from_this(), walksOwn] { self->work(walksOwn); });
            Lock lock(mutex_);
            ++counts_.readers;
        } catch (...) {
            // A thread refused is a miss like any other fault ahead: fewer readers.
            Lock lock(mutex_);
            --readers_;
            poolChanged_.notify_all();
            return;
        }
    }
}

void ReaderPool::stop() {
    Lock lock(mutex_);
    halt(stopping_);
}

void ReaderPool::breakDown() {
    Lock lock(mutex_);
    halt(broken_);
}

// Under the lock: nothing starts or stays held from now on, and whoever waits looks again.
void ReaderPool::halt(std::atomic<bool>& reason) {
    reason = true;
    plan_.clear();
    workToDo_.notify_all();
    taskDone_.notify_all();
    poolChanged_.notify_all();
}

void ReaderPool::joinWhenStorageWaits(int count, StartThread startThread) {
    Lock lock(mutex_);
    joiners_ = count;
    startJoiners_ = std::move(startThread);
}

bool ReaderPool::watching() {
    if (!timing_)
        return false;
    const long n = watched_++;
    return n < RecentRequests || n % WatchEvery == 0;
}

void ReaderPool::sample(bool waited) {
    if (!timing_)
        return;
    Lock lock(mutex_);
    samples_ = sampled(samples_, waited);
    if (timing_ && storageWaits(samples_)) {
        timing_ = false;
        joinNow_ = joiners_ > 0;
    }
}

// On a reader, between its tasks, outside the lock.
void ReaderPool::joinIfWanted() {
    if (joinNow_.exchange(false))
        start(joiners_, startJoiners_);
}

void ReaderPool::work(bool walksOwn) {
    becomeReader(walksOwn);
    try {
        FileReader reader(reader_);
        Lock lock(mutex_);
        while (!halted()) {
            if (!looks_.empty()) {
                const std::shared_ptr<Looks> looks = looks_.front();
                ++looks->helpers;
                help(*looks, lock);
                continue;
            }
            const std::shared_ptr<Task> task = plan_.pick();
            if (!task) {
                ++idle_;
                poolChanged_.notify_all();
                workToDo_.wait(lock);
                --idle_;
                continue;
            }
            lock.unlock();
            const bool ok = run(*task, reader);
            joinIfWanted();
            lock.lock();
            if (halted())
                break; // what it read is dropped with the task
            (task->listing ? counts_.listed : counts_.read) +=
                task->listing ? 1 : long(task->count);
            plan_.finish(task, ok);
            if (walkWaiting_)
                taskDone_.notify_all();
            // A listing may have planned work for the others.
            if (task->listing && ok && idle_ > 0)
                workToDo_.notify_all();
        }
    } catch (...) {
        // A fault other than the storage refusing a request ends the read-ahead: the walk
        // then reads everything itself, as without it.
        Lock lock(mutex_);
        halt(broken_);
    }
    Lock lock(mutex_);
    --readers_;
    poolChanged_.notify_all();
}

// Outside the lock. False for a listing that could not be read: the walk meets its error.
bool ReaderPool::run(Task& task, FileReader& reader) {
    if (task.listing)
        return list(task);
    task.results.resize(task.count);
    for (size_t i = 0; i < task.count && !halted(); ++i)
        read(task, i, reader);
    return true;
}

bool ReaderPool::list(Task& task) {
    for (int attempt = 1;; ++attempt) {
        std::optional<RequestWatch> watch;
        if (watching())
            watch.emplace();
        bool again = false;
        try {
            if (requests_.beforeRequest)
                requests_.beforeRequest(task.folder);
            // The listing the lists hold, where the folder has not changed since: one look
            // instead of a listing, which looks at every subfolder.
            const auto& known = task.entries;
            if (!known || !known->settled || !stillShows(*known, task.folder))
                task.entries = requests_.listFolder(task.folder, spread_);
            const size_t names = task.entries->subfolders.size() + task.entries->files.size();
            if (watch && names <= TimedListing)
                sample(watch->waited());
            return true;
        } catch (const RunError&) {
            again = attempt < ListingAttempts;
            if (!again)
                task.error = std::current_exception();
        } catch (const std::bad_alloc&) {
            again = attempt < ResourceAttempts;
            if (!again)
                task.error = std::current_exception();
            else
                pauseAfter(attempt);
        }
        if (!again || halted())
            return false;
        Lock lock(mutex_);
        ++counts_.retries;
    }
}

void ReaderPool::read(Task& task, size_t i, FileReader& reader) {
    const std::string path = task.filePath(i);
    const std::string pagePath = reader.pagePath(path, (*task.names)[task.first + i]);
    FileResult& result = task.results[i];
    for (int attempt = 1;; ++attempt) {
        std::optional<RequestWatch> watch;
        if (watching())
            watch.emplace();
        try {
            if (requests_.beforeRequest)
                requests_.beforeRequest(path);
            reader.read(path, pagePath, result);
        } catch (const std::bad_alloc&) {
            result = reader.unread(outOfMemoryError());
        }
        if (watch)
            sample(watch->waited());
        // Short of descriptors or memory, the file's outcome is not known yet.
        if (opened(result) || !shortOfResources(systemErrorOf(result)) ||
            attempt == ResourceAttempts || halted())
            return;
        {
            Lock lock(mutex_);
            ++counts_.retries;
        }
        pauseAfter(attempt);
    }
}

void ReaderPool::plan(const std::function<void(AheadPlan&)>& planning) {
    Lock lock(mutex_);
    if (halted())
        return;
    planning(plan_);
    if (idle_ > 0 && plan_.workLeft())
        workToDo_.notify_all();
}

std::shared_ptr<ReaderPool::Task> ReaderPool::find(bool listing, const std::string& path) {
    Lock lock(mutex_);
    return halted() ? nullptr : plan_.find(listing, path);
}

ReaderPool::Outcome ReaderPool::await(const std::shared_ptr<Task>& task,
                                      const std::function<bool()>& pump) {
    Lock lock(mutex_);
    const auto waiting = [&] {
        return !halted() &&
               (task->state == Task::State::Queued || task->state == Task::State::Running);
    };
    if (waiting()) {
        // Next to run if it is queued; never put back for want of room once read.
        plan_.want(task);
        if (task->state == Task::State::Queued)
            workToDo_.notify_one();
    }
    while (waiting()) {
        walkWaiting_ = true;
        const bool woken = taskDone_.wait_for(lock, PumpEvery, [&] { return !waiting(); });
        walkWaiting_ = false;
        if (woken)
            break;
        lock.unlock();
        // The window takes input meanwhile; it may end the search, even the program.
        const bool end = pump();
        lock.lock();
        if (end || stopping_)
            return Outcome::Stopped;
    }
    if (stopping_)
        return Outcome::Stopped;
    if (broken_)
        return Outcome::Broken;
    return task->state == Task::State::Done ? Outcome::Done : Outcome::Failed;
}

void ReaderPool::take(const std::shared_ptr<Task>& task) {
    Lock lock(mutex_);
    if (halted())
        return;
    plan_.take(task);
    // A place ahead is free again. A reader stopped by the limits waits for a few: woken for
    // each, it would sleep again after one task.
    if (idle_ > 0 && plan_.roomAhead() && plan_.workLeft())
        workToDo_.notify_one();
}

ReaderPool::Counts ReaderPool::counts() const {
    Lock lock(mutex_);
    Counts counts = counts_;
    counts.plan = plan_.counts();
    return counts;
}

void ReaderPool::waitUntilIdle() {
    Lock lock(mutex_);
    poolChanged_.wait(lock, [&] { return halted() || idle_ == readers_; });
}

void ReaderPool::waitUntilGone() {
    Lock lock(mutex_);
    poolChanged_.wait(lock, [&] { return readers_ == 0; });
}
