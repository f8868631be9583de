#pragma once

#include "lists/folderlisting.h"
#include "lists/namepattern.h"
#include "tags_report/prefetchedfile.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

// A mutex that spins a moment before it sleeps: the read-ahead's locks are held for less than
// a microsecond, far less than a sleep and a wake-up cost, and taken for every file.
class SpinningMutex {
public:
    SpinningMutex();
    ~SpinningMutex();
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

// Lists folders and reads files ahead of a walk, on a pool of threads, in the walk's own order
// (subfolders from the last to the first, each with its subtree, then the folder's own files)
// and by the lists' own rules, so that what the walk asks for is already in memory.
//
// It reads nothing the walk would not: a file only once every folder before it in the walk's
// order is listed, and nothing past a folder that could not be listed or would overflow a
// list. A failure ahead is only a miss: the walk then reads for itself and meets the error.
class ReadAhead final : public ListingSource, public PrefetchedFiles {
public:
    struct Limits {
        int threads = 32;
        int files = 512;                 // files read and not yet taken
        size_t bytes = size_t(16) << 20; // their bytes
        int folders = 2048;              // folders listed and not yet taken
        int descriptors = 64;            // open at once, the pool's and the walk's own
    };

    // Ahead of a walk from `start`, whose listing the walk holds as `startEntries`, taking
    // the files that match `pattern`. The pool starts at the walk's first request.
    ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
              const NamePattern& pattern, Limits limits);
    ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
              const NamePattern& pattern)
        : ReadAhead(start, std::move(startEntries), pattern, Limits{}) {}
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Stops the pool: every thread is joined and every descriptor closed when it returns.
    void stop();

    std::shared_ptr<const FolderEntries> take(const std::string& path) override;
    std::unique_ptr<PrefetchedFile> takeFile(std::string_view path) override;
    // On the walk's thread, as the requests.
    void giveBack(std::unique_ptr<PrefetchedFile> file) override;

    struct Counts {
        long listingsTaken = 0;
        long filesTaken = 0;
        long misses = 0; // asked for, not held
        long listed = 0; // folders listed here
        long read = 0;   // files read here
        int peakDescriptors = 0;
    };
    Counts counts() const; // on the walk's thread
    // Descriptors open now (0 once stopped).
    int openDescriptors() const;

private:
    using Key = std::vector<uint32_t>; // the position in the walk's order
    struct Task;
    // Tasks by their paths, each keyed by a view of its own path.
    using ByPath = std::unordered_map<std::string_view, std::shared_ptr<Task>>;
    struct KeyLess {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const { return a < b; }
    };
    // Tasks in the walk's order, each keyed by its own key.
    using Tasks = std::map<std::reference_wrapper<const Key>, std::shared_ptr<Task>, KeyLess>;
    struct Spread;
    class Descriptors;

    // Storage for a file's bytes: one given back, or a new one. Under the lock.
    std::unique_ptr<PrefetchedFile> spare();
    void start();
    void grow();
    void work();
    Task* pick();
    // `watch`: see whether the storage made the task wait.
    // Called and returns with the lock held, which it lets go of for the requests.
    void run(Task& task, bool watch, std::unique_lock<SpinningMutex>& lock);
    void runListing(Task& task, bool watch, std::unique_lock<SpinningMutex>& lock);
    void runFiles(Task& task, bool watch, std::unique_lock<SpinningMutex>& lock);
    void setRunning(Task& task);
    void countAhead(const Task& task, int sign);
    void plan(Task& listing, const FolderEntries& entries, std::vector<std::string> files);
    void finish(Task& task, bool ok);
    void forget(Task& task);
    void passTo(const Key& key);
    void wake(size_t readers);
    void noteWaits(bool watched, bool blocked);
    bool storageWaitsOften();
    // Whether the readers are far enough below the limits to be woken for more.
    bool roomAhead() const;
    // Runs a listing's looks on every reader free to help.
    void spread(size_t count, const std::function<void(size_t)>& job);
    void helpWith(Spread& spread);
    std::shared_ptr<Task> claim(bool listing, std::string_view path,
                                std::unique_lock<SpinningMutex>& lock);

    const NamePattern pattern_;
    const Limits limits_;
    std::unique_ptr<Descriptors> descriptors_;

    mutable SpinningMutex mutex_;
    // Readers wait for work, the walk for a task a reader is on. Each is woken only when
    // there is something for it: on two cores, waking a whole pool costs more than it reads.
    std::condition_variable_any workToDo_;
    std::condition_variable_any taskDone_;
    std::condition_variable_any spreadDone_;
    std::deque<std::shared_ptr<Spread>> spreads_; // listings' looks that readers may help with
    int idle_ = 0;
    bool walkWaiting_ = false;
    bool storageWaits_ = false;   // the storage was seen to make requests wait
    std::atomic<int> watched_{0}; // tasks watched lately
    std::atomic<int> blocked_{0}; // of which waited on the storage
    bool started_ = false;
    bool stopping_ = false;
    std::atomic<bool> halt_{false}; // stopping_, for readers busy outside the lock
    Tasks queuedListings_;
    Tasks queuedFiles_;
    // Listings queued, running or failed: no file past the first of them is read yet.
    std::map<Key, Task*> unlisted_;
    std::map<Key, Task*> failed_; // listings that failed: nothing past the first is read
    Key walked_;                  // where the walk is
    Tasks held_;                  // done, not yet taken
    ByPath listings_;
    ByPath files_;
    int walkRuns_ = 0; // tasks the walk ran for the readers
    int filesAhead_ = 0;
    size_t bytesAhead_ = 0;
    int foldersAhead_ = 0;
    Counts counts_;
    std::vector<std::thread> pool_;
    // Files' storage given back, used again: a new buffer costs the system more than the
    // read that fills it.
    std::vector<std::unique_ptr<PrefetchedFile>> spares_;
    // The walk's thread's own: buffers given back, the run of files it takes from.
    std::vector<std::unique_ptr<PrefetchedFile>> givenBack_;
    std::shared_ptr<Task> run_;
    size_t runNext_ = 0;
    long runTaken_ = 0;
    long runMissed_ = 0;
};
