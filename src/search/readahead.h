#pragma once

#include "main_window/folderlisting.h"
#include "main_window/namepattern.h"
#include "tags_report/prefetchedfile.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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
        int threads = 24;
        int files = 512;                 // files read and not yet taken
        size_t bytes = size_t(16) << 20; // their bytes
        int folders = 2048;              // folders listed and not yet taken
        int descriptors = 64;            // open at once, the pool's and the walk's own
    };

    // Ahead of a walk from `start`, whose listing the walk holds as `startEntries`, taking
    // the files that match `pattern`. The pool starts at the walk's first request.
    ReadAhead(const QString& start, std::shared_ptr<const FolderEntries> startEntries,
              const NamePattern& pattern, Limits limits);
    ReadAhead(const QString& start, std::shared_ptr<const FolderEntries> startEntries,
              const NamePattern& pattern)
        : ReadAhead(start, std::move(startEntries), pattern, Limits{}) {}
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Stops the pool: every thread is joined and every descriptor closed when it returns.
    void stop();

    std::shared_ptr<const FolderEntries> take(const QByteArray& path) override;
    std::unique_ptr<PrefetchedFile> takeFile(QByteArrayView path) override;

    struct Counts {
        long listingsTaken = 0;
        long filesTaken = 0;
        long misses = 0; // asked for, not held
        long listed = 0; // folders listed here
        long read = 0;   // files read here
        int peakDescriptors = 0;
    };
    Counts counts() const;
    // Descriptors open now (0 once stopped).
    int openDescriptors() const;

private:
    using Key = std::vector<uint32_t>; // the position in the walk's order
    struct Task;
    class Descriptors;

    void start();
    void work();
    Task* pick();
    void run(Task& task);
    void runListing(Task& task);
    void runFile(Task& task);
    void plan(Task& listing, const FolderEntries& entries, std::vector<std::string> fileNames);
    void finish(Task& task, bool ok);
    void passTo(const Key& key);
    std::shared_ptr<Task> claim(bool listing, const std::string& path,
                                std::unique_lock<std::mutex>& lock);

    const NamePattern pattern_;
    const Limits limits_;
    std::unique_ptr<Descriptors> descriptors_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool stopping_ = false;
    std::map<Key, std::shared_ptr<Task>> queuedListings_;
    std::map<Key, std::shared_ptr<Task>> queuedFiles_;
    // Listings queued, running or failed: no file past the first of them is read yet.
    std::map<Key, Task*> unlisted_;
    std::map<Key, Task*> failed_; // listings that failed: nothing past the first is read
    Key walked_;                  // where the walk is
    std::map<Key, std::shared_ptr<Task>> held_; // done, not yet taken
    std::unordered_map<std::string, std::shared_ptr<Task>> listings_;
    std::unordered_map<std::string, std::shared_ptr<Task>> files_;
    int filesAhead_ = 0;
    size_t bytesAhead_ = 0;
    int foldersAhead_ = 0;
    Counts counts_;
    std::vector<std::thread> pool_;
};
