#pragma once

#include "namepattern.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>

// What the browsing lists show of one folder, read from disc once.
struct FolderEntries {
    // Subfolders a walk can enter: openable, on the folder's own volume, no symbolic links,
    // not hidden. Sorted by name, ignoring case.
    QStringList subfolders;
    // Regular files and links to them, not hidden, sorted the same way.
    QStringList files;

    // The files that match `pattern`, kept for the last pattern asked.
    const QStringList& filesMatching(const NamePattern& pattern) const;

    // The folder's identity and times, taken when a subfolder's volume had to be compared.
    bool timed = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    // False when the folder's times were not taken, or when it changed within the clock tick
    // of the reading (a change made in the same tick may leave its times as they were): such a
    // listing is read again when asked.
    bool settled = false;

private:
    mutable QString matchedPattern_;
    mutable QStringList matches_;
    mutable bool haveMatches_ = false;
};

// Listings read ahead of the lists, handed over on request.
class ListingSource {
public:
    virtual ~ListingSource() = default;
    // The listing of the folder at `path` (encoded), or null when none is held for it.
    virtual std::shared_ptr<const FolderEntries> take(const QByteArray& path) = 0;
};

// Runs job(0) to job(count - 1), on as many threads as it likes, and returns when all ran.
using SpreadWork = std::function<void(size_t count, const std::function<void(size_t)>& job)>;

// Reads the folder open at `fd`, whose path in the system's encoding is `name`, by the lists'
// rules. The entries that need a look of their own (subfolders, links) are looked at through
// `spread` where one is given. Throws RunError when it cannot be read.
std::shared_ptr<FolderEntries> readFolder(int fd, const QByteArray& name, const SpreadWork& spread);

// Listings of the open folder and its ancestors. A walk returns to a folder after each of its
// subfolders; the folder is then checked with one stat call instead of being read again.
class FolderCache {
public:
    // The listing of `path` (an absolute, clean path). Throws RunError when it cannot be read.
    std::shared_ptr<const FolderEntries> entries(const QString& path);
    // How many times a folder was read from disc.
    long reads() const { return reads_; }
    // During a search the tree is taken as it was seen since the search began: a folder held
    // here is taken as it is, without a look at the disc.
    void setSearching(bool searching) { searching_ = searching; }
    // Where folders are taken from, where it holds them (a read-ahead); null: none.
    void setSource(ListingSource* source) { source_ = source; }

private:
    struct Held {
        QByteArray name; // the path in the system's encoding
        std::shared_ptr<const FolderEntries> entries;
    };
    std::map<QString, Held> held_;
    long reads_ = 0;
    ListingSource* source_ = nullptr;
    bool searching_ = false;
};

// Whether `path` is `folder` or lies below it (both absolute and clean).
bool isAncestorOrSelf(const QString& folder, const QString& path);
// The index of the mount point in `roots` that holds `path` most closely; -1 when none does.
qsizetype innermostRoot(const QStringList& roots, const QString& path);

// The sort order of the lists: by name ignoring case, ties by exact text.
bool folderNameLess(const QString& a, const QString& b);
