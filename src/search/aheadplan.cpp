#include "aheadplan.h"

#include "lists/filelist.h"
#include "lists/folderpath.h"
#include "walkorder.h"

#include <algorithm>

namespace {

// A folder's files are read in runs of this many by one reader each.
constexpr size_t RunFiles = 8;

} // namespace

std::string AheadTask::filePath(size_t i) const {
    return childPath(folder, (*names)[first + i]);
}

long AheadTask::size() const {
    return entries && listing ? long(entries->subfolders.size() + entries->files.size()) : 0;
}

void AheadPlan::planStart(const std::string& folder, std::shared_ptr<const FolderEntries> known) {
    auto task = std::make_shared<Task>();
    task->listing = true;
    task->key = {0};
    task->folder = folder;
    task->entries = std::move(known);
    add(std::move(task));
}

bool AheadPlan::planFolder(const Key& node, const std::string& folder,
                           std::shared_ptr<const FolderEntries> entries, size_t fromFile,
                           bool filesOnly) {
    const auto names = entries->filesMatching(pattern_);
    const auto subfolders = std::ptrdiff_t(entries->subfolders.size());
    if (subfolders > FileList::Capacity || std::ptrdiff_t(names->size()) > FileList::Capacity)
        return false;
    Key key = node;
    key.push_back(0);
    for (std::ptrdiff_t i = 0; i < subfolders && !filesOnly; ++i) {
        auto task = std::make_shared<Task>();
        task->listing = true;
        task->key = key;
        task->key.back() = uint32_t(1 + entriesBefore(i, subfolders));
        task->key.push_back(0);
        task->folder = childPath(folder, entries->subfolders[size_t(i)]);
        add(std::move(task));
    }
    // One task for the rest of the folder's files: runs are cut from it as readers take them,
    // so that what is planned ahead costs a task a folder, however wide.
    if (fromFile < names->size()) {
        auto task = std::make_shared<Task>();
        task->key = key;
        task->key.back() = uint32_t(1 + subfolders + std::ptrdiff_t(fromFile));
        task->folder = folder;
        task->entries = std::move(entries);
        task->names = names;
        task->first = fromFile;
        task->count = names->size() - fromFile;
        task->firstPath = task->filePath(0);
        add(std::move(task));
    }
    return true;
}

void AheadPlan::add(std::shared_ptr<Task> task) {
    if (task->key <= walked_)
        return; // the walk is past it
    (task->listing ? queuedListings_ : queuedFiles_).emplace(task->key, task);
    if (task->listing)
        unlisted_.insert(task->key);
    ByPath& byPath = task->listing ? listings_ : runs_;
    byPath.erase(task->path()); // its key views the path of the task it holds
    byPath.emplace(task->path(), std::move(task));
}

// The queue whose first task in the walk's order may run now, or null.
const AheadPlan::Tasks* AheadPlan::next() const {
    const Tasks* from = nullptr;
    if (!queuedListings_.empty() && counts_.foldersAhead < limits_.folders &&
        roomFor(*queuedListings_.begin()->second, queuedListings_.begin()->second->knownSize) &&
        (failed_.empty() || queuedListings_.begin()->first < *failed_.begin()))
        from = &queuedListings_;
    // A file only once every folder before it is listed: the walk might not get that far.
    if (!queuedFiles_.empty()) {
        const Task& run = *queuedFiles_.begin()->second;
        const int length = int(std::min(run.count, RunFiles));
        if ((counts_.filesAhead == 0 || counts_.filesAhead + length <= limits_.files) &&
            (unlisted_.empty() || run.key < *unlisted_.begin()) &&
            (!from || run.key < from->begin()->first))
            from = &queuedFiles_;
    }
    return from;
}

std::shared_ptr<AheadTask> AheadPlan::pick() {
    std::shared_ptr<Task> task;
    if (wanted_ && wanted_->state == Task::State::Queued) {
        // The walk waits for it: whatever the limits, it is next.
        task = std::move(wanted_);
        (task->listing ? queuedListings_ : queuedFiles_).erase(task->key);
    } else {
        wanted_.reset();
        const Tasks* from = next();
        if (!from)
            return nullptr;
        Tasks& queue = from == &queuedListings_ ? queuedListings_ : queuedFiles_;
        task = queue.begin()->second;
        queue.erase(queue.begin());
    }
    if (!task->listing && task->count > RunFiles) {
        // The run's first files; the rest stays queued, in its place in the walk's order.
        auto rest = std::make_shared<Task>();
        rest->key = task->key;
        rest->key.back() += uint32_t(RunFiles);
        rest->folder = task->folder;
        rest->entries = task->entries;
        rest->names = task->names;
        rest->first = task->first + RunFiles;
        rest->count = task->count - RunFiles;
        rest->firstPath = rest->filePath(0);
        task->count = RunFiles;
        add(std::move(rest));
    }
    task->state = Task::State::Running;
    countAhead(*task, 1);
    return task;
}

bool AheadPlan::workLeft() const {
    return (wanted_ && wanted_->state == Task::State::Queued) || next() != nullptr;
}

void AheadPlan::want(const std::shared_ptr<Task>& task) {
    task->wanted = true;
    wanted_ = task;
}

// Whether a listing of `size` names (0: not known yet) may be held now.
bool AheadPlan::roomFor(const Task& listing, long size) const {
    const long held = counts_.namesAhead;
    return listing.wanted || held == 0 || (held < limits_.names && held + size <= limits_.names);
}

// Drops the walk's way to `task`, unless the path leads to another task by now.
void AheadPlan::unindex(const Task& task) {
    ByPath& byPath = task.listing ? listings_ : runs_;
    if (const auto it = byPath.find(task.path()); it != byPath.end() && it->second.get() == &task)
        byPath.erase(it);
}

bool AheadPlan::roomAhead() const {
    return counts_.filesAhead <= limits_.files - limits_.files / 8 &&
           counts_.foldersAhead <= limits_.folders - limits_.folders / 8 &&
           counts_.namesAhead <= limits_.names - limits_.names / 8;
}

void AheadPlan::countAhead(const Task& task, int sign) {
    if (task.listing) {
        counts_.foldersAhead += sign;
        counts_.peakFolders = std::max(counts_.peakFolders, counts_.foldersAhead);
    } else {
        counts_.filesAhead += sign * int(task.count);
        counts_.peakFiles = std::max(counts_.peakFiles, counts_.filesAhead);
    }
}

void AheadPlan::finish(const std::shared_ptr<Task>& held, bool ok) {
    Task& task = *held;
    if (task.key <= walked_) {
        // Finished after the walk passed it by.
        countAhead(task, -1);
        task.state = Task::State::Failed;
        unindex(task);
        return;
    }
    if (task.listing && ok && !roomFor(task, task.size())) {
        // Too wide to hold beside what is held: read again once there is room.
        task.knownSize = task.size();
        task.entries.reset();
        task.state = Task::State::Queued;
        countAhead(task, -1);
        queuedListings_.emplace(task.key, held);
        return;
    }
    // The walk stops at a list it cannot fill: nothing in or past it is read ahead.
    if (task.listing && ok)
        ok = planFolder(Key(task.key.begin(), task.key.end() - 1), task.folder, task.entries);
    if (task.listing && !ok) {
        task.state = Task::State::Failed; // stays in unlisted_: nothing past it is read
        failed_.insert(task.key);
        countAhead(task, -1);
        return;
    }
    task.state = Task::State::Done;
    if (task.listing) {
        unlisted_.erase(task.key);
        counts_.namesAhead += task.size();
        counts_.peakNames = std::max(counts_.peakNames, counts_.namesAhead);
    }
    held_.emplace(task.key, held);
}

std::shared_ptr<AheadTask> AheadPlan::find(bool listing, std::string_view path) const {
    const ByPath& byPath = listing ? listings_ : runs_;
    const auto found = byPath.find(path);
    return found == byPath.end() ? nullptr : found->second;
}

// A task done and taken, or passed by: it no longer counts against the limits.
void AheadPlan::forget(Task& task) {
    countAhead(task, -1);
    counts_.namesAhead -= task.size();
}

void AheadPlan::take(const std::shared_ptr<Task>& task) {
    if (task->state == Task::State::Done) {
        held_.erase(task->key);
        forget(*task);
    }
    // A failed listing stays in unlisted_ and failed_, holding back what lies past it: the walk
    // stops there.
    unindex(*task);
    passTo(task->key);
}

// The walk has reached `key`: whatever lies before it was passed by and is dropped.
void AheadPlan::passTo(const Key& key) {
    walked_ = std::max(walked_, key);
    for (auto it = held_.begin(); it != held_.end() && it->first < key;) {
        Task& task = *it->second;
        forget(task);
        unindex(task);
        it = held_.erase(it);
    }
    const auto dropBefore = [&](Tasks& tasks) {
        for (auto it = tasks.begin(); it != tasks.end() && it->first < key;) {
            unindex(*it->second);
            it = tasks.erase(it);
        }
    };
    dropBefore(queuedListings_);
    dropBefore(queuedFiles_);
    unlisted_.erase(unlisted_.begin(), unlisted_.lower_bound(key));
    failed_.erase(failed_.begin(), failed_.lower_bound(key));
}

void AheadPlan::clear() {
    queuedListings_.clear();
    queuedFiles_.clear();
    unlisted_.clear();
    failed_.clear();
    held_.clear();
    listings_.clear();
    runs_.clear();
    wanted_.reset();
    counts_.foldersAhead = 0;
    counts_.filesAhead = 0;
    counts_.namesAhead = 0;
}
