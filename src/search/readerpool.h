#pragma once

#include "aheadplan.h"
#include "storagewait.h"
#include "tags_report/filereader.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The read-ahead's readers and the plan they share with the walk: each reader takes the first
// task of the plan that may run, lists the folder or reads the run's files through our
// library, and hands the result back.
//
// Ownership. The readers hold the pool by a shared pointer and nobody joins them: one stuck in
// a request the storage never answers is let go, owning nothing the walk needs, and leaves
// when the request returns. The walk holds the pool by a shared pointer too, so that the pool
// outlives a wait in which the window ended the search.
class ReaderPool : public std::enable_shared_from_this<ReaderPool> {
public:
    using Task = AheadTask;
    struct Requests {
        // Lists a folder by the lists' rules, its looks at entries made through `spread`;
        // throws RunError when it cannot be read.
        std::function<std::shared_ptr<FolderEntries>(const std::string& path,
                                                     const SpreadWork& spread)>
            listFolder;
        // Before every request of a reader, with its path: tests hold or refuse one there.
        std::function<void(const std::string& path)> beforeRequest;
    };
    enum class Outcome { Done, Failed, Stopped, Broken };
    struct Counts {
        AheadPlan::Counts plan;
        int readers = 0;  // started
        long listed = 0;  // folders listed here
        long read = 0;    // files read here
        long retries = 0; // requests made again after a failure that may pass
    };

    ReaderPool(const NamePattern& pattern, AheadPlan::Limits limits, const FileReader& reader,
               Requests requests);
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    using StartThread = std::function<void(std::function<void()>)>;
    // Starts up to `count` readers; a thread the system refuses is one reader less. The first
    // reader ever started makes the walk's own requests, and weighs as the walk does.
    void start(int count, const StartThread& startThread);
    // Once the requests are seen to wait on the storage, `count` more readers join, started by
    // a reader: the walk may be waiting on it. Before the first start.
    void joinWhenStorageWaits(int count, StartThread startThread);
    // Stops at once: no task starts, nothing stays held, no reader is waited for.
    void stop();
    // Ends the read-ahead after a fault: the walk reads everything from now on.
    void breakDown();

    // On the walk's thread. `plan` runs under the lock, before any reader has started or
    // between their tasks.
    void plan(const std::function<void(AheadPlan&)>& planning);
    std::shared_ptr<Task> find(bool listing, const std::string& path);
    // Until `task` is done or failed; meanwhile `pump` runs at the pump's pace, and a true from
    // it (the search is to end), a stop or a fault ends the wait.
    Outcome await(const std::shared_ptr<Task>& task, const std::function<bool()>& pump);
    // The walk takes `task`, done or failed, and passes by what lies before it.
    void take(const std::shared_ptr<Task>& task);

    Counts counts() const;
    // For tests: until no reader has a task it can run; until every reader has left.
    void waitUntilIdle();
    void waitUntilGone();

private:
    using Lock = std::unique_lock<std::mutex>;
    void work(bool walksOwn);
    bool run(Task& task, FileReader& reader);
    bool list(Task& task);
    void read(Task& task, size_t i, FileReader& reader);
    // Whether the next request is watched, and what one watched showed: while the storage's
    // pace is not known yet.
    bool watching();
    void sample(bool waited);
    void joinIfWanted();
    bool halted() const { return stopping_ || broken_; }
    // Looks a listing needs, made by its reader and by readers that have nothing else to do.
    struct Looks;
    void spread(size_t count, const std::function<void(size_t)>& job);
    void help(Looks& looks, Lock& lock);
    void halt(std::atomic<bool>& reason);

    const FileReader reader_; // each reader copies it: converters of its own
    const Requests requests_;

    mutable std::mutex mutex_;
    // Readers wait for work, the walk for a task a reader is on. Each is woken only when there
    // is something for it: on two cores, waking a whole pool costs more than it reads.
    std::condition_variable workToDo_;
    std::condition_variable taskDone_;
    std::condition_variable poolChanged_; // a reader went idle or left
    std::condition_variable looksDone_;   // a helper left a listing's looks
    AheadPlan plan_;
    // Listings whose looks idle readers may share: at most one a reader listing.
    std::vector<std::shared_ptr<Looks>> looks_;
    const SpreadWork spread_; // what listings hand their looks to
    int readers_ = 0;         // started and not yet left
    int idle_ = 0;            // waiting for work
    bool walkWaiting_ = false;
    // Read by readers between the files of a run, outside the lock.
    std::atomic<bool> stopping_{false};
    std::atomic<bool> broken_{false};
    // The storage's answers, until they tell it waits.
    std::atomic<bool> timing_{true};
    std::atomic<long> watched_{0};
    StorageSamples samples_;
    // Readers to start once the storage is seen to wait, and how: set before any reader starts.
    // The reader that finds joinNow_ set starts them.
    int joiners_ = 0;
    StartThread startJoiners_;
    std::atomic<bool> joinNow_{false};
    Counts counts_;
};
