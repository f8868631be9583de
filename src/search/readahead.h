#pragma once

#include "lists/folderlisting.h"
#include "lists/namepattern.h"
#include "tags_report/prefetchedfile.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FileAccess;
class ReadAheadScheduler;
struct ReadAheadTask;

// Lists folders and reads files ahead of a walk, on a pool of threads, in the walk's own order
// (walkorder.h) and by the lists' own rules, so that what the walk asks for is already in
// memory.
//
// It reads no file the walk would not: a file only once every folder before it in the walk's
// order is listed, and nothing past a folder that could not be listed or would overflow a
// list; no folder is listed past one known to be such. A fault ahead is only a miss: the walk
// then reads for itself, and meets the error if there is one. Stopping never waits on the
// storage.
class ReadAhead final : public ListingSource, public PrefetchedFiles {
public:
    struct Limits {
        int threads = 32;                // readers at most
        int fixedReaders = 0;            // readers started at once, the pool never grows; 0: grow
        int files = 512;                 // files read and not yet taken
        size_t bytes = size_t(16) << 20; // their bytes
        int folders = 2048;              // folders listed and not yet taken
        // Files' paths planned to read and not yet taken or passed: what a folder's listing
        // plans is as long as the folder, and listings run ahead. The rest are misses.
        long paths = 32768;
        // Open at once. The budget is also kept within what the process may still open, less
        // room for the walk's own descriptors.
        int descriptors = 64;
    };
    struct Settings {
        Limits limits;
        // The requests to the storage; null: the system's.
        std::shared_ptr<FileAccess> access;
        // Starts a reader on a thread of its own; null: a thread nobody joins.
        std::function<void(std::function<void()>)> startThread;
    };

    // Ahead of a walk from `start`, whose listing the walk holds as `startEntries`, taking
    // the files that match `pattern`. The pool starts at the walk's first request.
    ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
              const NamePattern& pattern, Settings settings);
    ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
              const NamePattern& pattern)
        : ReadAhead(start, std::move(startEntries), pattern, Settings{}) {}
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Stops the pool without waiting on it: a reader still in a request leaves when it
    // returns, and what it read is dropped.
    void stop();

    // On the walk's thread, as the walk asks.
    std::shared_ptr<const FolderEntries> take(const std::string& path) override;
    std::unique_ptr<PrefetchedFile> takeFile(std::string_view path) override;
    void giveBack(std::unique_ptr<PrefetchedFile> file) override;

    struct Counts {
        long listingsTaken = 0;
        long filesTaken = 0;
        long misses = 0; // asked for, not held
        long listed = 0; // folders listed here
        long read = 0;   // files read here
        // The most held at once: folders listed and files read ahead, and their bytes, not
        // yet taken; descriptors open.
        int peakFolders = 0;
        int peakFiles = 0;
        long peakPaths = 0;
        size_t peakBytes = 0;
        int peakDescriptors = 0;
        int peakReaders = 0;
        long descriptorWaits = 0; // times a reader waited for a descriptor
        long spreads = 0;         // listings whose looks were spread over the readers
        // Held now: folders listed and files read ahead, not yet taken, and their bytes.
        int foldersAhead = 0;
        int filesAhead = 0;
        size_t bytesAhead = 0;
    };
    Counts counts() const; // on the walk's thread
    // Descriptors open now: 0 once stopped and every reader let go has left.
    int openDescriptors() const;
    // For tests, on the walk's thread: until no reader has a task it can run now; until every
    // reader has left (after stop()).
    void waitUntilIdle();
    void waitUntilGone();

private:
    // Null once a fault turned the read-ahead off before it started.
    std::shared_ptr<ReadAheadScheduler> scheduler_;
    // The walk's own: buffers given back, the run of files it takes from.
    std::vector<std::unique_ptr<PrefetchedFile>> givenBack_;
    std::shared_ptr<ReadAheadTask> run_;
    size_t runNext_ = 0;
    long runTaken_ = 0;
    long runMissed_ = 0;
    long refused_ = 0; // requests while there was no scheduler
};
