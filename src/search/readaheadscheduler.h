#pragma once

#include "descriptorbudget.h"
#include "growthpolicy.h"
#include "readahead.h"
#include "spinningmutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FileAccess;

// A folder to list, or a run of a folder's files to read: one thread reads a run, so that a
// folder of a few files costs the lock and a hand-over once, not once a file.
struct ReadAheadTask {
    using Key = std::vector<uint32_t>;
    enum class State { Queued, Running, Done, Failed };
    bool listing = false;
    State state = State::Queued;
    Key key;                        // the folder's listing, or the run's first file
    std::vector<std::string> paths; // encoded: the folder, or the run's files
    std::shared_ptr<const FolderEntries> entries;
    std::vector<std::unique_ptr<PrefetchedFile>> files; // null where a file could not be read
    size_t bytes = 0;
    // Paths planned of files, across the scheduler's tasks; this task's leave it as it ends.
    std::shared_ptr<std::atomic<long>> planned;
    const std::string& path() const { return paths.front(); }
    ReadAheadTask() = default;
    ReadAheadTask(const ReadAheadTask&) = delete;
    ReadAheadTask& operator=(const ReadAheadTask&) = delete;
    ~ReadAheadTask() {
        if (planned)
            *planned -= long(paths.size());
    }
};

// The ordered scheduler of the read-ahead: its tasks in the walk's order, the limits on what
// it holds, and the pool of readers that run them.
//
// Keys. A task's key is its position in the walk's order, compared element by element. A
// folder's node is its parent's node followed by one slot; the start folder's node is empty.
// Within a node of S subfolders, slot 0 is the folder's own listing, slots 1..S its subfolders
// in the order the walk enters them, and slot S+1+i the run of files starting at its i-th
// matching file. A folder's listing is keyed by its node followed by 0, so it comes before
// everything below it, and its files come after all of its subfolders' subtrees.
//
// States, and the containers that hold a task in each (all under `mutex_`):
//   Queued  - queuedListings_ or queuedFiles_, by key; listings_ or files_, by path;
//             a listing also in unlisted_.
//   Running - taken off its queue by a reader or the walk, which holds it by a shared
//             pointer; still in listings_/files_ and (a listing) unlisted_. Counted ahead.
//   Done    - held_, by key, and listings_/files_, until the walk takes it or passes it by.
//   Failed  - a listing that could not be read or would overflow a list: in failed_ and
//             unlisted_ until the walk passes it; a task finished after the walk passed it,
//             or after a stop: in nothing.
//
// Invariants, as the code keeps them:
// - A file run starts only once every listing before it in the walk's order is done
//   (unlisted_ holds none before it): the walk might stop at any of them.
// - A listing never starts past a listing known to have failed (failed_). Listings do run
//   ahead of folders not yet listed, in parallel: that is what makes slow storage fast. One
//   past a folder that fails later may so be listed, never read from.
// - Nothing before `walked_` is queued or held: what the walk passed it will never ask for.
// - foldersAhead_, filesAhead_ and bytesAhead_ count the tasks running and held, within
//   `limits_`: folders and files exactly (a run alone may exceed a limit below a run's
//   length), bytes to one run a reader.
// - After `stop()` or a fault (`broken_`) no task starts and nothing is held; readers leave at
//   their next look, and a task they finish is dropped.
//
// Ownership. The readers hold the scheduler by a shared pointer and nobody joins them: one
// stuck in a request the storage never answers is let go, owning nothing the walk needs.
//
// Threads. `run_`-like state of the walk's own lives in ReadAhead, not here. Members marked
// "walk" below are touched only by the walk's thread; every other member is guarded by
// `mutex_` unless it is atomic.
class ReadAheadScheduler : public std::enable_shared_from_this<ReadAheadScheduler> {
public:
    using Task = ReadAheadTask;
    using Key = Task::Key;
    using Spares = std::vector<std::unique_ptr<PrefetchedFile>>;

    ReadAheadScheduler(const std::string& start, const FolderEntries& startEntries,
                       const NamePattern& pattern, const ReadAhead::Settings& settings);
    ReadAheadScheduler(const ReadAheadScheduler&) = delete;
    ReadAheadScheduler& operator=(const ReadAheadScheduler&) = delete;

    // On the walk's thread. The task of the listing or of the run of files whose first file is
    // at `path`, done; null when none is held (a miss). `givenBack`: buffers to use again.
    std::shared_ptr<Task> take(bool listing, std::string_view path, Spares& givenBack);
    // Stops at once: no task starts, nothing stays held, no reader is waited for.
    void stop();
    // Ends the read-ahead after a fault: the walk reads everything from now on.
    void breakDown();

    // For tests: waits until no reader has a task it can run; until every reader has left.
    void waitUntilIdle();
    void waitUntilGone();
    ReadAhead::Counts counts() const;
    int openDescriptors() const { return descriptors_.open(); }

private:
    struct Spread;
    struct KeyLess {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const { return a < b; }
    };
    // Tasks in the walk's order, each keyed by its own key.
    using Tasks = std::map<std::reference_wrapper<const Key>, std::shared_ptr<Task>, KeyLess>;
    // Tasks by their paths, each keyed by a view of its own path.
    using ByPath = std::unordered_map<std::string_view, std::shared_ptr<Task>>;
    using Lock = std::unique_lock<SpinningMutex>;

    void breakDown(Lock& lock);
    void start(Lock& lock);
    void grow(Lock& lock);
    void work();
    Tasks* next();
    std::shared_ptr<Task> pick();
    // Called and returns with the lock held, which it lets go of for the requests. `onWalk`:
    // on the walk's thread, which never waits for a descriptor.
    void run(const std::shared_ptr<Task>& task, bool watch, bool onWalk, Lock& lock);
    void runListing(const std::shared_ptr<Task>& task, bool watch, bool onWalk, Lock& lock);
    void runFiles(const std::shared_ptr<Task>& task, bool watch, bool onWalk, Lock& lock);
    bool readEnds(int fd, PrefetchedFile& bytes);
    bool readInto(int fd, uint64_t pos, size_t n, FileBytes& out);
    void setRunning(Task& task);
    void countAhead(const Task& task, int sign);
    void plan(Task& listing, const FolderEntries& entries, std::vector<std::string> files);
    void finish(const std::shared_ptr<Task>& task, bool ok);
    void forget(Task& task);
    void passTo(const Key& key);
    void clear();
    void wake(size_t readers);
    void noteWaits(bool watched, bool blocked);
    bool roomAhead() const;
    bool idle() const;
    std::unique_ptr<PrefetchedFile> spare();
    void spread(size_t count, const std::function<void(size_t)>& job);
    void helpWith(Spread& spread);

    const NamePattern pattern_;
    const ReadAhead::Limits limits_;
    const std::shared_ptr<FileAccess> access_;
    const std::function<void(std::function<void()>)> startThread_;
    DescriptorBudget descriptors_;

    mutable SpinningMutex mutex_;
    // Readers wait for work, the walk for a task a reader is on. Each is woken only when
    // there is something for it: on two cores, waking a whole pool costs more than it reads.
    std::condition_variable_any workToDo_;
    std::condition_variable_any taskDone_;
    std::condition_variable_any spreadDone_;
    std::condition_variable_any poolChanged_;     // a reader went idle or left
    std::deque<std::shared_ptr<Spread>> spreads_; // listings' looks that readers may help with
    int readers_ = 0;                             // started and not yet left
    int idle_ = 0;                                // waiting for work
    bool growRefused_ = false; // the system refused a thread: the pool stays as it is
    bool walkWaiting_ = false;
    std::atomic<int> watched_{0};
    std::atomic<int> blocked_{0};
    bool started_ = false;
    bool stopping_ = false;
    bool broken_ = false;
    std::atomic<bool> halt_{false}; // stopping_ or broken_, for readers busy outside the lock
    Tasks queuedListings_;
    Tasks queuedFiles_;
    std::set<Key> unlisted_; // listings queued, running or failed
    std::set<Key> failed_;
    Key walked_; // where the walk is
    Tasks held_;
    ByPath listings_;
    ByPath files_;
    int filesAhead_ = 0;
    size_t bytesAhead_ = 0;
    int foldersAhead_ = 0;
    // Paths of files in tasks alive, however far ahead: within limits_.paths.
    const std::shared_ptr<std::atomic<long>> plannedPaths_ = std::make_shared<std::atomic<long>>(0);
    ReadAhead::Counts counts_;
    // Files' storage given back, used again: a new buffer costs the system more than the
    // read that fills it.
    Spares spares_;
};
