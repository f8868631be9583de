#include "readahead.h"

#include "fileaccess.h"
#include "readaheadscheduler.h"
#include "readerthread.h"

#include <algorithm>

namespace {

// Descriptors left to the walk beside the read-ahead's budget: the folder it lists, the file
// our library reads, the report, and a few the system's own libraries open on their own.
constexpr int WalkDescriptors = 16;
// A buffer up to this size is kept for the next file.
constexpr size_t KeptBuffer = 32 * 1024;

// The limits as the process allows them: descriptors within what it may still open.
ReadAhead::Limits fitted(ReadAhead::Limits limits) {
    limits.descriptors = std::min(limits.descriptors, descriptorsLeft() - WalkDescriptors);
    limits.fixedReaders = std::clamp(limits.fixedReaders, 0, std::max(limits.threads, 0));
    return limits;
}

} // namespace

ReadAhead::ReadAhead(const std::string& start, std::shared_ptr<const FolderEntries> startEntries,
                     const NamePattern& pattern, Settings settings) {
    settings.limits = fitted(settings.limits);
    if (settings.limits.threads < 1 || settings.limits.descriptors < 2)
        return; // too few descriptors to read ahead with: the walk reads everything
    if (!settings.access)
        settings.access = std::make_shared<FileAccess>();
    if (!settings.startThread)
        settings.startThread = startReaderThread;
    try {
        scheduler_ = std::make_shared<ReadAheadScheduler>(start, *startEntries, pattern, settings);
    } catch (...) {
        scheduler_.reset(); // a fault ahead is a miss: no read-ahead at all
    }
}

ReadAhead::~ReadAhead() {
    stop();
}

void ReadAhead::stop() {
    run_.reset();
    if (scheduler_)
        scheduler_->stop();
}

std::shared_ptr<const FolderEntries> ReadAhead::take(const std::string& path) {
    run_.reset(); // the walk left the run's folder
    if (!scheduler_) {
        ++refused_;
        return nullptr;
    }
    try {
        const auto task = scheduler_->take(true, path, givenBack_);
        return task ? task->entries : nullptr;
    } catch (...) {
        scheduler_->breakDown();
        ++refused_;
        return nullptr;
    }
}

std::unique_ptr<PrefetchedFile> ReadAhead::takeFile(std::string_view path) {
    const std::string_view wanted = path;
    // The next file of the run taken last is the walk's own already: no lock.
    if (!run_ || runNext_ >= run_->paths.size() || run_->paths[runNext_] != wanted) {
        run_.reset();
        if (!scheduler_) {
            ++refused_;
            return nullptr;
        }
        try {
            run_ = scheduler_->take(false, wanted, givenBack_);
        } catch (...) {
            scheduler_->breakDown();
            ++refused_;
        }
        runNext_ = 0;
        if (!run_)
            return nullptr;
    }
    std::unique_ptr<PrefetchedFile> file = std::move(run_->files[runNext_++]);
    ++(file ? runTaken_ : runMissed_);
    return file;
}

void ReadAhead::giveBack(std::unique_ptr<PrefetchedFile> file) {
    // Kept on the walk's thread until its next request takes the lock anyway.
    if (scheduler_ && file && file->head.capacity() <= KeptBuffer &&
        file->tail.capacity() <= KeptBuffer && givenBack_.size() < 512) {
        try {
            givenBack_.push_back(std::move(file));
        } catch (...) {
        }
    }
}

ReadAhead::Counts ReadAhead::counts() const {
    Counts counts = scheduler_ ? scheduler_->counts() : Counts{};
    counts.filesTaken = runTaken_;
    counts.misses += runMissed_ + refused_;
    return counts;
}

int ReadAhead::openDescriptors() const {
    return scheduler_ ? scheduler_->openDescriptors() : 0;
}

void ReadAhead::waitUntilIdle() {
    if (scheduler_)
        scheduler_->waitUntilIdle();
}

void ReadAhead::waitUntilGone() {
    if (scheduler_)
        scheduler_->waitUntilGone();
}
