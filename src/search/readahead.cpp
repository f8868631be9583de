#include "readahead.h"

#include "lists/folderpath.h"
#include "readerpool.h"
#include "readerthread.h"
#include "searchstopped.h"
#include "tags_report/filereader.h"
#include "tags_report/pathseparator.h"
#include "walkorder.h"

#include <algorithm>
#include <chrono>

namespace {
// Descriptors left to the walk beside the readers': the folder it lists, the file our library
// reads, the report, and a few the system's own libraries open on their own.
constexpr int WalkDescriptors = 16;
// A reader holds a folder open while it looks at a subfolder, or one file.
constexpr int ReaderDescriptors = 2;
// Listings of up to this many entries tell how long the storage takes; a wider one takes long
// on any storage.
constexpr size_t TimedListing = 256;
using Clock = std::chrono::steady_clock;
} // namespace

// Where the walk stands when readers start: at the entry of the last folder of the chain, or
// at one of its files, which the walk reads itself.
struct ReadAhead::Position {
    bool atFile = false;
    size_t file = 0; // among the folder's matching files
};

ReadAhead::ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
                     const NamePattern& pattern, std::function<FileReader()> reader,
                     std::function<bool()> pump, Settings settings)
    : pattern_(pattern), makeReader_(std::move(reader)), pump_(std::move(pump)),
      settings_(std::move(settings)) {
    chain_.emplace_back(start, std::move(startEntries));
    if (!settings_.listFolder)
        settings_.listFolder = [](const std::string& path) { return readFolder(path); };
}

ReadAhead::~ReadAhead() {
    stop();
}

void ReadAhead::stop() {
    run_.reset();
    if (pool_)
        pool_->stop();
}

FileReader& ReadAhead::ownReader() {
    if (!reader_)
        reader_ = std::make_unique<FileReader>(makeReader_());
    return *reader_;
}

void ReadAhead::note(std::chrono::nanoseconds took, bool timed) {
    ++counts_.walkRequests;
    if (timed)
        samples_ = sampled(samples_, waitedOnStorage(took));
}

// The walk took the listing of `path`: the chain now ends there.
void ReadAhead::follow(const std::string& path, std::shared_ptr<const FolderEntries> entries) {
    while (chain_.size() > 1 && !isAncestorOrSelf(chain_.back().first, path))
        chain_.pop_back();
    chain_.emplace_back(path, std::move(entries));
}

// Plans from where the walk stands, along the chain, and starts the readers. Whatever goes
// wrong leaves the walk reading for itself, as before.
void ReadAhead::startReaders(const Position& at) {
    started_ = true;
    const Limits& limits = settings_.limits;
    const int descriptors = std::min(limits.descriptors, descriptorsLeft() - WalkDescriptors);
    const int readers = std::min(limits.threads, descriptors / ReaderDescriptors);
    if (readers < 1)
        return;
    std::shared_ptr<ReaderPool> pool;
    try {
        ReaderPool::Requests requests{settings_.listFolder, settings_.beforeRequest};
        pool = std::make_shared<ReaderPool>(pattern_, limits, ownReader(), std::move(requests));
        // Each folder's node, from the start folder's (empty) down the chain.
        std::vector<AheadTask::Key> nodes(chain_.size());
        for (size_t i = 1; i < chain_.size(); ++i) {
            const auto& [parent, entries] = chain_[i - 1];
            const size_t skip = parent.size() + (parent.ends_with(PathSeparator) ? 0 : 1);
            const std::string name = chain_[i].first.substr(skip);
            const auto& subfolders = entries->subfolders;
            const auto found = std::find(subfolders.begin(), subfolders.end(), name);
            if (found == subfolders.end())
                return; // not the walk's own way down: no readers
            const auto count = std::ptrdiff_t(subfolders.size());
            nodes[i] = nodes[i - 1];
            nodes[i].push_back(uint32_t(1 + entriesBefore(found - subfolders.begin(), count)));
        }
        AheadTask::Key walked = nodes.back();
        walked.push_back(at.atFile ? uint32_t(1 + chain_.back().second->subfolders.size() + at.file)
                                   : 0);
        pool->plan([&](AheadPlan& plan) {
            plan.begin(walked);
            for (size_t i = 0; i < chain_.size(); ++i) {
                const bool last = i + 1 == chain_.size();
                plan.planFolder(nodes[i], chain_[i].first, chain_[i].second,
                                last && at.atFile ? at.file + 1 : 0, last && at.atFile);
            }
        });
        auto startThread = settings_.startThread ? settings_.startThread : startReaderThread;
        pool->start(readers, startThread);
        if (pool->counts().readers > 0)
            pool_ = std::move(pool);
    } catch (...) {
        // A fault ahead is a miss: no readers at all.
    }
    if (pool && !pool_)
        pool->stop();
    chain_.clear();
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

// A listing the readers failed: the walk reads it here and meets its error, if there is one;
// what it holds is planned for the readers.
std::shared_ptr<const FolderEntries> ReadAhead::listHere(const std::string& path,
                                                         const std::shared_ptr<AheadTask>& failed) {
    std::shared_ptr<const FolderEntries> entries = settings_.listFolder(path);
    pool_->plan([&](AheadPlan& plan) { plan.relisted(*failed, entries); });
    return entries;
}

std::shared_ptr<const FolderEntries> ReadAhead::take(const std::string& path) {
    if (!pool_) {
        if (started_)
            return nullptr; // no readers, or a fault: the walk reads for itself
        const auto began = Clock::now();
        if (settings_.beforeRequest)
            settings_.beforeRequest(path);
        std::shared_ptr<const FolderEntries> entries = settings_.listFolder(path);
        // A wide folder's listing takes long on any storage: sorting thousands of names.
        note(Clock::now() - began,
             entries->subfolders.size() + entries->files.size() <= TimedListing);
        follow(path, entries);
        if (settings_.startAtOnce || storageWaits(samples_))
            startReaders(Position{});
        return entries;
    }
    const std::shared_ptr<AheadTask> task = awaitTask(true, path);
    if (!task)
        return nullptr;
    if (task->state != AheadTask::State::Done)
        return listHere(path, task);
    ++counts_.listingsTaken;
    return task->entries;
}

bool ReadAhead::take(const std::string& path, const std::string& name, const std::string& pagePath,
                     ReadInfo& info) {
    if (!pool_) {
        if (started_)
            return false;
        FileReader& reader = ownReader();
        const auto began = Clock::now();
        if (settings_.beforeRequest)
            settings_.beforeRequest(path);
        reader.read(path, pagePath, info);
        note(Clock::now() - began, true);
        if (!settings_.startAtOnce && !storageWaits(samples_))
            return true;
        // From the file's folder: the one the walk listed last, or one above it it came back to.
        while (chain_.size() > 1 && childPath(chain_.back().first, name) != path)
            chain_.pop_back();
        if (childPath(chain_.back().first, name) != path)
            return true;
        const auto names = chain_.back().second->filesMatching(pattern_);
        const auto at = std::find(names->begin(), names->end(), name);
        if (at != names->end())
            startReaders(Position{true, size_t(at - names->begin())});
        return true;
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
    if (!run_->read[i]) {
        ++counts_.misses;
        return false;
    }
    info = run_->results[i];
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
