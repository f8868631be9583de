/*
 * Holds the directory list's open folder, its subfolders, and the chain of folders from its volume
 * root down, and moves the follower file list in the same step. setPath reads the listing from the
 * shared cache and has the follower stage its files. It changes state only once both are in hand,
 * then raises onMoved, hands the staged files to the follower and, on a real change, raises
 * onChange. The chain is rebuilt only when chain() is asked after a change.
 */
#include "dirlist.h"

#include "filelist.h"
#include "folderpath.h"
#include "tags_report/codepage.h"
#include "tags_report/currentfolder.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/pathseparator.h"
#include "tags_report/runerror.h"

namespace {

// Returns the root, then each prefix of path that ends at a separator after it. Example: root "/"
// and "/a/b" give "/", "/a", "/a/b". For a root without a trailing separator, such as "/home" with
// "/home/x", the separator after the root is skipped.
std::vector<std::string> chainOf(const std::string& root, const std::string& path) {
    std::vector<std::string> chain{root};
    size_t at = root.ends_with(PathSeparator) ? root.size() : root.size() + 1;
    while (at < path.size()) {
        size_t next = path.find(PathSeparator, at);
        if (next == std::string::npos)
            next = path.size();
        chain.push_back(path.substr(0, next));
        at = next + 1;
    }
    return chain;
}

} // namespace

DirList::DirList(std::shared_ptr<FolderCache> cache) : cache_(std::move(cache)) {}

// Returns a known volume root that innermostRoot finds holding the path; otherwise, the root part
// of the path itself.
std::string DirList::volumeRootOf(const std::string& path) const {
    const int root = innermostRoot(volumeRoots_, path);
    return root < 0 ? path.substr(0, rootLength(path)) : volumeRoots_[static_cast<size_t>(root)];
}

void DirList::setPath(const std::string& path) {
    // Before any folder is open, a relative path is taken from the current folder: Path always
    // reads a full path.
    const std::string target =
        isCleanAbsolute(path)
            ? path
            : cleanPath(rootLength(path) > 0
                            ? path
                            : childPath(path_.empty() ? currentFolder() : path_, path));
    // Read before any member changes. A throw here, or from the follower's staging, leaves both
    // lists where they were.
    auto entries = cache_->entries(target);
    if (entries->subfolders.size() > FileList::Capacity)
        throw RunError(RunError::OutOfMemory,
                       localized("フォルダー「" + CodePage::displayName(target) +
                                     "」のサブフォルダーが多すぎて一覧に入りません（" +
                                     std::to_string(FileList::Capacity) + " 個まで）",
                                 "folder '" + CodePage::displayName(target) +
                                     "' holds too many subfolders for the list (at most " +
                                     std::to_string(FileList::Capacity) + ")"));
    // Only staged: the file list's own check for too many names can throw here before anything
    // moves.
    FileList::Staged files;
    if (follower_)
        files = follower_->stage(target, entries);

    // Reopening the same folder refreshes the listing and the highlight, but keeps the chain and
    // raises no onChange.
    const bool changed = target != path_;
    if (changed) {
        chainRoot_ = volumeRootOf(target);
        chainStale_ = true;
    }
    path_ = target;
    entries_ = std::move(entries);
    // The highlight goes back to the open folder, index -1.
    highlight_ = -1;
    if (onMoved)
        onMoved();
    if (follower_)
        follower_->show(std::move(files));
    if (changed && onChange) {
        // The change event's handler moves the file list where it already is: the folder
        // was read a moment ago.
        FileList::Following following(follower_);
        onChange();
    }
}

// Rebuilt here, because setPath only marks it stale.
const std::vector<std::string>& DirList::chain() const {
    if (chainStale_) {
        chain_ = chainOf(chainRoot_, path_);
        chainStale_ = false;
    }
    return chain_;
}

int DirList::listCount() const {
    return entries_ ? static_cast<int>(entries_->subfolders.size()) : 0;
}

std::string DirList::list(int index) const {
    if (index < firstIndex() || index >= listCount())
        throw RunError::invalidIndex(index);
    // Negative indexes count back from the end of the chain. Example: with the chain "/", "/a",
    // "/a/b", index -1 gives "/a/b" and index -3 gives "/".
    if (index < 0)
        return chain()[chain().size() - static_cast<size_t>(-index)];
    return childPath(path_, entries_->subfolders[static_cast<size_t>(index)]);
}

// Uses the same bounds as list(). Only onHighlight is raised; the open folder stays.
void DirList::setListIndex(int index) {
    if (index < firstIndex() || index >= listCount())
        throw RunError::invalidIndex(index);
    highlight_ = index;
    if (onHighlight)
        onHighlight();
}
