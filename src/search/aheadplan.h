#pragma once

#include "lists/folderlisting.h"
#include "tags_report/fileresult.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A folder to list, or a run of a folder's files to read: one reader reads a run, so that a
// folder of a few files costs the lock and a hand-over once, not once a file.
struct AheadTask {
    using Key = std::vector<uint32_t>;
    enum class State { Queued, Running, Done, Failed };

    bool listing = false;
    State state = State::Queued;
    Key key;
    // The folder listed, or the folder of the run's files.
    std::string folder;
    // A listing's result (before it runs: a listing known, to check); for a run, its folder's
    // listing, which holds the names.
    std::shared_ptr<const FolderEntries> entries;
    // A run: the folder's matching files, of which it reads [first, first + count).
    std::shared_ptr<const std::vector<std::string>> names;
    size_t first = 0;
    size_t count = 0;
    std::string firstPath; // what the walk asks for a run by
    std::vector<FileResult> results;
    // A listing that could not be read: the walk meets the error where it would have met it.
    std::exception_ptr error;
    // A listing put back for want of room: its size when it was read, so that it waits for as
    // much room.
    long knownSize = 0;
    bool wanted = false; // the walk waits for it

    // The path the walk asks for this task by.
    const std::string& path() const { return listing ? folder : firstPath; }
    std::string filePath(size_t i) const;
    // Names a listing holds, against the plan's limit.
    long size() const;
};

// The read-ahead's work in the walk's order, and the limits on what it holds. Plain data: the
// pool guards it with its lock.
//
// Keys. A task's key is its position in the walk's order, compared element by element. A
// folder's node is its parent's node followed by one slot; the start folder's node is empty.
// Within a node of S subfolders, slot 0 is the folder's own listing, slots 1..S its subfolders
// in the order the walk enters them, and slot S+1+i the run of files starting at its i-th
// matching file. A folder's listing is keyed by its node followed by 0, so it comes before
// everything below it, and its files come after all of its subfolders' subtrees.
//
// Invariants:
// - A run starts only once every listing before it in the walk's order is done: the walk
//   might stop at any of them, and nothing past a folder that failed is read.
// - A listing never starts past one known to have failed, nor past the limits. The walk stops
//   at a failed one: what lies past it is never read.
// - Nothing at or before `walked` is queued or held: the walk will never ask for it.
class AheadPlan {
public:
    using Task = AheadTask;
    using Key = Task::Key;
    struct Limits {
        int files = 512;    // files of runs running or held
        int folders = 2048; // listings running or held
        // Entries of the listings held: a wide folder's listing is large. A listing that would
        // hold more is put back and read again once there is room, unless the walk waits for it
        // or nothing else is held.
        long names = 32768;
    };
    struct Counts {
        int foldersAhead = 0;
        int filesAhead = 0;
        long namesAhead = 0;
        int peakFolders = 0;
        int peakFiles = 0;
        long peakNames = 0;
    };

    AheadPlan(const NamePattern& pattern, Limits limits) : pattern_(pattern), limits_(limits) {}

    // The start folder's listing, first of all: the walk takes the folder as it is now. `known`:
    // the lists' listing of it, taken where the folder has not changed since.
    void planStart(const std::string& folder, std::shared_ptr<const FolderEntries> known);
    // Plans what lies past the walk of `folder`, whose node is `node` and listing `entries`;
    // with `filesOnly`, only its files from `fromFile` on. False, and nothing planned, for a
    // folder whose lists the walk cannot fill: it stops there.
    bool planFolder(const Key& node, const std::string& folder,
                    std::shared_ptr<const FolderEntries> entries, size_t fromFile = 0,
                    bool filesOnly = false);

    // The first task that may run now, taken off its queue and counted ahead; null if none.
    std::shared_ptr<Task> pick();
    // A task ended: a listing done plans what it holds. False for a task nobody will take.
    void finish(const std::shared_ptr<Task>& task, bool ok);
    // The task the walk asks for by `path`, queued, running or done; null when there is none.
    std::shared_ptr<Task> find(bool listing, std::string_view path) const;
    // The walk waits for `task`: if it is queued, it runs next, whatever the limits, and once
    // read it is held whatever they say.
    void want(const std::shared_ptr<Task>& task);
    // The walk takes `task`, done or failed: it and whatever lies before it are passed by.
    void take(const std::shared_ptr<Task>& task);
    // Whether a reader waiting for work has some.
    bool workLeft() const;
    // Whether a place ahead is free again after a take: readers stopped by the limits wait
    // for a few.
    bool roomAhead() const;
    void clear();
    const Counts& counts() const { return counts_; }
    const NamePattern& pattern() const { return pattern_; }

private:
    using Tasks = std::map<Key, std::shared_ptr<Task>>;
    using ByPath = std::unordered_map<std::string_view, std::shared_ptr<Task>>;

    void add(std::shared_ptr<Task> task);
    void countAhead(const Task& task, int sign);
    void forget(Task& task);
    void passTo(const Key& key);
    void unindex(const Task& task);
    const Tasks* next() const;
    bool roomFor(const Task& listing, long size) const;

    const NamePattern pattern_;
    const Limits limits_;
    Tasks queuedListings_;
    Tasks queuedFiles_;
    std::set<Key> unlisted_; // listings queued, running or failed: runs past them wait
    std::set<Key> failed_;   // listings that failed: nothing past them starts
    Tasks held_;             // done, not yet taken
    ByPath listings_;        // every task alive, by the path the walk asks for it by
    ByPath runs_;
    Key walked_;                   // where the walk is
    std::shared_ptr<Task> wanted_; // what the walk waits for
    Counts counts_;
};
