#pragma once

#include "aheadplan.h"
#include "lists/folderlisting.h"
#include "lists/namepattern.h"
#include "tags_report/fileresults.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FileReader;
class ReaderPool;
struct AheadTask;

// Hands the walk finished results: folders listed and files read through our library, ahead of
// the walk, by readers on threads of their own, in the walk's order and by the lists' rules.
//
// The walk asks the storage for nothing itself: from the start folder's listing on, one reader
// makes its requests, a little ahead of it, and while the walk waits for one the window takes
// input, so that a Cancel or a close ends the search at once even when the storage stops
// answering. Where that reader's requests are seen to wait on the storage, more readers join.
//
// It reads no file the walk would not: nothing past a folder that could not be listed or would
// overflow a list. A request short of descriptors or memory is made again by the reader; a
// fault ahead that is no request's (a thread refused, an exception of our own) is only a miss:
// the walk reads for itself, and meets the error if there is one.
class ReadAhead final : public ListingSource, public FileResults {
public:
    struct Limits : AheadPlan::Limits {
        int threads = 32; // readers
        // Open at once by the readers, at most two each. Kept within what the process may
        // still open, less room for the walk's own.
        int descriptors = 64;
    };
    struct Settings {
        Limits limits;
        // Every reader from the start, whatever the storage does (tests, comparisons).
        bool startAtOnce = false;
        // Lists a folder, its looks at entries made through the given spread; null: the lists'
        // own reading.
        std::function<std::shared_ptr<FolderEntries>(const std::string&, const SpreadWork&)>
            listFolder;
        // Before every request, the walk's or a reader's, with its path: tests slow, hold or
        // refuse one there.
        std::function<void(const std::string&)> beforeRequest;
        // Starts a reader on a thread of its own; null: a thread nobody joins.
        std::function<void(std::function<void()>)> startThread;
    };
    struct Counts {
        int readers = 0; // started
        long listingsTaken = 0;
        long filesTaken = 0;
        long misses = 0;  // files read by the walk itself
        long listed = 0;  // folders listed by readers
        long read = 0;    // files read by readers
        long retries = 0; // requests readers made again
        AheadPlan::Counts plan;
    };

    // Ahead of a walk from `start`, taking the files that match `pattern`. The start folder's
    // listing is read first, for the walk to take; `startEntries`, the listing the lists hold
    // of it (or null), stands for it where the folder has not changed since. `reader` makes the
    // reader of files (it may throw when our library is missing); `pump` lets the window take input
    // while the walk waits, and says whether the search is to end.
    ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
              const NamePattern& pattern, std::function<FileReader()> reader,
              std::function<bool()> pump, Settings settings);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Stops the readers without waiting on them: one still in a request leaves when it
    // returns, and what it read is dropped.
    void stop();

    // On the walk's thread, as the walk asks. Throws SearchStopped when the window ended the
    // search during a wait.
    std::shared_ptr<const FolderEntries> take(const std::string& path) override;
    bool take(const std::string& path, FileResult& result) override;

    Counts counts() const;
    // For tests: until no reader has a task it can run; until every reader has left.
    void waitUntilIdle();
    void waitUntilGone();

private:
    // Starts the readers the storage calls for; whatever goes wrong leaves the walk reading for
    // itself.
    void startReaders(std::shared_ptr<ReaderPool> pool, const std::string& start,
                      std::shared_ptr<const FolderEntries> entries);
    int readersAllowed() const;
    std::shared_ptr<AheadTask> awaitTask(bool listing, const std::string& path);

    const NamePattern pattern_;
    const std::function<bool()> pump_;
    Settings settings_;
    // Null when no reader could start, or after a fault: the walk reads for itself.
    std::shared_ptr<ReaderPool> pool_;
    // The run of files taken last, and the next of its files the walk will ask for.
    std::shared_ptr<AheadTask> run_;
    size_t runNext_ = 0;
    Counts counts_;
};
