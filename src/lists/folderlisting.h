#pragma once

#include "namepattern.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A folder's identity and times, as the system gives them.
struct FolderStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedSec = 0, modifiedNsec = 0;
    int64_t changedSec = 0, changedNsec = 0;

    bool operator==(const FolderStamp&) const = default;
};

// What the browsing lists show of one folder, read from disc once. Names are as the system
// spells them (bytes on POSIX).
struct FolderEntries {
    // Subfolders a walk can enter: openable, on the folder's own volume, no symbolic links,
    // not hidden. Sorted by name, ignoring case.
    std::vector<std::string> subfolders;
    // Regular files and links to them, not hidden, sorted the same way.
    std::vector<std::string> files;
    // Subfolders left out because they may not be opened, as listed: a walk that takes
    // warnings names them.
    std::vector<std::string> closed;

    // The files that match `pattern`, kept for the last pattern asked. Where every file
    // matches, the list is `files` itself, valid while these entries live.
    std::shared_ptr<const std::vector<std::string>> filesMatching(const NamePattern& pattern) const;

    // The folder's identity and times, taken when a subfolder's volume had to be compared.
    bool timed = false;
    FolderStamp stamp;
    // False when the folder's times were not taken, or when it changed within the clock tick
    // of the reading (a change made in the same tick may leave its times as they were): such a
    // listing is read again when asked.
    bool settled = false;

private:
    mutable std::string matchedPattern_;
    mutable std::shared_ptr<const std::vector<std::string>> matches_;
};

// Listings read ahead of the lists, handed over on request.
class ListingSource {
public:
    virtual ~ListingSource() = default;
    // The listing of the folder at `path`, or null when none is held for it.
    virtual std::shared_ptr<const FolderEntries> take(const std::string& path) = 0;
};

// Runs job(0) to job(count - 1), on as many threads as it likes, and returns when all ran.
using SpreadWork = std::function<void(size_t count, const std::function<void(size_t)>& job)>;

// Reads the folder at `path` by the lists' rules. The entries that need a look of their own
// (subfolders, links) are looked at through `spread` where one is given. Throws RunError when
// it cannot be read.
std::shared_ptr<FolderEntries> readFolder(const std::string& path, const SpreadWork& spread = {});
// Whether `entries` still shows the folder at `path`: same folder, same times. Throws RunError
// when the folder is gone.
bool stillShows(const FolderEntries& entries, const std::string& path);

// Listings of the open folder and its ancestors. A walk returns to a folder after each of its
// subfolders; the folder is then checked with one stat call instead of being read again.
class FolderCache {
public:
    // The listing of `path` (an absolute, clean path). Throws RunError when it cannot be read.
    std::shared_ptr<const FolderEntries> entries(const std::string& path);
    // How many times a folder was read from disc.
    long reads() const { return reads_; }
    // During a search the tree is taken as it was seen since the search began: a folder held
    // here is taken as it is, without a look at the disc.
    void setSearching(bool searching) { searching_ = searching; }
    // Hands over the listing of `path` it holds, or null, and asks for it again when next
    // asked, whether searching or not.
    std::shared_ptr<const FolderEntries> release(const std::string& path);
    // Where folders are taken from, where it holds them (a read-ahead); null: none.
    void setSource(ListingSource* source) { source_ = source; }

private:
    std::map<std::string, std::shared_ptr<const FolderEntries>> held_;
    long reads_ = 0;
    ListingSource* source_ = nullptr;
    bool searching_ = false;
};

// The error for a folder that cannot be opened or read.
class RunError;
RunError folderError(int err, const std::string& path);

// Whether `path` is `folder` or lies below it (both absolute and clean).
bool isAncestorOrSelf(const std::string& folder, const std::string& path);
// The index of the mount point in `roots` that holds `path` most closely; -1 when none does.
int innermostRoot(const std::vector<std::string>& roots, const std::string& path);

// The sort order of the lists: by name ignoring case, ties by exact text.
bool folderNameLess(const std::string& a, const std::string& b);
