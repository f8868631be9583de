#include "readahead.h"

#include "readerpool.h"
#include "readerthread.h"
#include "searchstopped.h"
#include "tags_report/filereader.h"

#include <algorithm>

namespace {
// Descriptors left to the walk beside the readers': the folder it lists, the file our library
// reads, the report, and a few the system's own libraries open on their own.
constexpr int WalkDescriptors = 16;
// A reader holds a folder open while it looks at a subfolder, or one file.
constexpr int ReaderDescriptors = 2;
} // namespace

ReadAhead::ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
                     const NamePattern& pattern, std::function<FileReader()> reader,
                     std::function<bool()> pump, Settings settings)
    : pattern_(pattern), pump_(std::move(pump)), settings_(std::move(settings)) {
    if (!settings_.listFolder)
        settings_.listFolder = [](const std::string& path, const SpreadWork& spread) {
            return readFolder(path, spread);
        };
    std::shared_ptr<ReaderPool> pool;
    try {
        ReaderPool::Requests requests{settings_.listFolder, settings_.beforeRequest};
        pool =
            std::make_shared<ReaderPool>(pattern_, settings_.limits, reader(), std::move(requests));
    } catch (...) {
        // No library, no memory: the walk reads for itself and meets the error if there is one.
        return;
    }
    startReaders(std::move(pool), start, std::move(startEntries));
}

ReadAhead::~ReadAhead() {
    stop();
}

void ReadAhead::stop() {
    run_.reset();
    if (pool_)
        pool_->stop();
}

int ReadAhead::readersAllowed() const {
    const Limits& limits = settings_.limits;
    const int descriptors = std::min(limits.descriptors, descriptorsLeft() - WalkDescriptors);
    return std::min(limits.threads, descriptors / ReaderDescriptors);
}

void ReadAhead::startReaders(std::shared_ptr<ReaderPool> pool, const std::string& start,
                             std::shared_ptr<const FolderEntries> entries) {
    const int allowed = readersAllowed();
    const int first = settings_.startAtOnce ? allowed : std::min(allowed, 1);
    if (first < 1)
        return;
    const ReaderPool::StartThread startThread =
        settings_.startThread ? settings_.startThread : startReaderThread;
    try {
        pool->plan([&](AheadPlan& plan) { plan.planStart(start, std::move(entries)); });
        pool->joinWhenStorageWaits(allowed - first, startThread);
        pool->start(first, startThread);
        if (pool->counts().readers > 0)
            pool_ = pool;
    } catch (...) {
        // A fault ahead is a miss: no readers at all.
    }
    if (!pool_)
        pool->stop();
}

// The task the walk asks for by `path`, once a reader has finished it; null where there is
// none, or after a fault.
std::shared_ptr<AheadTask> ReadAhead::awaitTask(bool listing, const std::string& path) {
    // The window may end the search during the wait, and this object with it: the pool and
    // the pump stay.
    const std::shared_ptr<ReaderPool> pool = pool_;
    const std::function<bool()> pump = pump_;
    std::shared_ptr<AheadTask> task = pool->find(listing, path);
    if (!task)
        return nullptr;
    switch (pool->await(task, pump)) {
    case ReaderPool::Outcome::Stopped:
        throw SearchStopped{};
    case ReaderPool::Outcome::Broken:
        pool_.reset();
        run_.reset();
        return nullptr;
    case ReaderPool::Outcome::Done:
    case ReaderPool::Outcome::Failed:
        break;
    }
    pool->take(task);
    return task;
}

std::shared_ptr<const FolderEntries> ReadAhead::take(const std::string& path) {
    if (!pool_)
        return nullptr;
    const std::shared_ptr<AheadTask> task = awaitTask(true, path);
    if (!task)
        return nullptr;
    if (task->error)
        std::rethrow_exception(task->error);
    // A listing too wide for the lists is handed over all the same: they raise the error.
    ++counts_.listingsTaken;
    return task->entries;
}

bool ReadAhead::take(const std::string& path, FileResult& result) {
    if (!pool_) {
        ++counts_.misses;
        return false;
    }
    size_t i = 0;
    if (run_ && runNext_ < run_->count && run_->filePath(runNext_) == path) {
        i = runNext_++;
    } else {
        run_ = awaitTask(false, path);
        runNext_ = 1;
        if (!run_ || run_->state != AheadTask::State::Done) {
            run_.reset();
            ++counts_.misses;
            return false;
        }
    }
    result = std::move(run_->results[i]);
    ++counts_.filesTaken;
    return true;
}

ReadAhead::Counts ReadAhead::counts() const {
    Counts counts = counts_;
    if (pool_) {
        const ReaderPool::Counts pool = pool_->counts();
        counts.readers = pool.readers;
        counts.listed = pool.listed;
        counts.read = pool.read;
        counts.retries = pool.retries;
        counts.plan = pool.plan;
    }
    return counts;
}

void ReadAhead::waitUntilIdle() {
    if (pool_)
        pool_->waitUntilIdle();
}

void ReadAhead::waitUntilGone() {
    if (pool_)
        pool_->waitUntilGone();
}
