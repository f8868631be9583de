#pragma once

#include "folderlisting.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FileList;

// The directory list's state: the open folder, the folders above it up to its volume's root,
// and the subfolders of the open folder. Index -1 is the open folder, -2 its parent and so on;
// 0 to ListCount-1 are the subfolders. Paths are as the system spells them.
class DirList {
public:
    explicit DirList(std::shared_ptr<FolderCache> cache);

    // The file list that moves with this list, inside the same write of Path.
    void setFollower(FileList* files) { follower_ = files; }
    // Mount points of the volumes: the folders above the open one are shown up to its root, or
    // up to the root of its path where none holds it.
    void setVolumeRoots(std::vector<std::string> roots) { volumeRoots_ = std::move(roots); }

    const std::string& path() const { return path_; }
    // Where the lists take their listings from.
    FolderCache& cache() { return *cache_; }
    // Opens `path` (relative paths are taken from the open folder). All or nothing: when this
    // list or the follower cannot be filled, neither moves and RunError is thrown. Raises
    // `onChange` before it returns, when the open folder changed.
    void setPath(const std::string& path);

    int listCount() const;
    std::string list(int index) const; // throws RunError for an index the list does not have
    int listIndex() const { return highlight_; }
    void setListIndex(int index); // throws RunError for an index the list does not have
    // The highlight the user moved on the screen.
    void takeHighlight(int index) { highlight_ = index; }

    // The volume root down to the open folder, full paths.
    const std::vector<std::string>& chain() const;
    const std::shared_ptr<const FolderEntries>& entries() const { return entries_; }

    // The change event: raised synchronously from setPath; what it throws reaches the writer.
    std::function<void()> onChange;
    // The folder moved, or the highlight: the screen follows when it likes.
    std::function<void()> onMoved;
    std::function<void()> onHighlight;

private:
    int firstIndex() const { return -static_cast<int>(chain().size()); }
    std::string volumeRootOf(const std::string& path) const;

    std::shared_ptr<FolderCache> cache_;
    FileList* follower_ = nullptr;
    std::vector<std::string> volumeRoots_;
    std::string path_;
    std::string chainRoot_; // the volume root of the open folder
    // Built when asked, since a walk moves the list far more often than anything reads the
    // folders above.
    mutable std::vector<std::string> chain_;
    mutable bool chainStale_ = false;
    std::shared_ptr<const FolderEntries> entries_;
    int highlight_ = -1;
};
