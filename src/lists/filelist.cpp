/*
 * Holds the file list's folder and the names in it that match the pattern, taken from the shared
 * folder cache. Filling has two steps. stage reads and checks the matching names without touching
 * the list, and show commits a staged result and raises onShown. This lets DirList check both
 * lists before either one moves. setPath and setPattern take both steps at once, and setPattern
 * rereads the open folder.
 */
#include "filelist.h"

#include "tags_report/codepage.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/runerror.h"

const std::vector<std::string> FileList::empty_;

FileList::FileList(std::shared_ptr<FolderCache> cache) : cache_(std::move(cache)) {}

// Asks the listing for the names the pattern matches and refuses more than Capacity, naming the
// folder in the message.
std::shared_ptr<const std::vector<std::string>> FileList::matching(const std::string& path,
                                                                   const FolderEntries& entries,
                                                                   const NamePattern& pattern) {
    auto names = entries.filesMatching(pattern);
    if (names->size() > Capacity)
        throw RunError(RunError::OutOfMemory,
                       localized("フォルダー「" + CodePage::displayName(path) +
                                     "」の該当ファイルが多すぎて一覧に入りません（" +
                                     std::to_string(Capacity) + " 個まで）",
                                 "folder '" + CodePage::displayName(path) +
                                     "' holds too many matching files for the list (at most " +
                                     std::to_string(Capacity) + ")"));
    return names;
}

FileList::Staged FileList::stage(const std::string& path,
                                 std::shared_ptr<const FolderEntries> entries) const {
    // A const method: nothing is stored here, so a throw from matching leaves the list as it was.
    auto names = matching(path, *entries, pattern_);
    return Staged{path, std::move(entries), std::move(names)};
}

void FileList::show(Staged staged) {
    path_ = std::move(staged.path);
    entries_ = std::move(staged.entries);
    names_ = std::move(staged.names);
    if (onShown)
        onShown();
}

void FileList::setPath(const std::string& path) {
    // While following_ is set, a request for the folder already shown is skipped. This covers the
    // directory list's change handler moving the list where setPath just put it.
    if (following_ && path == path_)
        return;
    show(stage(path, cache_->entries(path)));
}

void FileList::setPattern(const std::string& pattern) {
    // The new pattern and its matches are worked out before any member changes, so a throw from
    // matching keeps the old pattern and names.
    NamePattern next(pattern);
    // The folder as it is now: files may have come or gone since it was opened.
    auto entries = path_.empty() ? entries_ : cache_->entries(path_);
    auto names = entries ? matching(path_, *entries, next) : nullptr;
    pattern_ = std::move(next);
    entries_ = std::move(entries);
    names_ = std::move(names);
    if (onShown)
        onShown();
}

// Only indexes 0 to listCount() - 1 are valid; unlike the directory list, this list has no
// negative entries.
const std::string& FileList::list(int index) const {
    if (index < 0 || index >= listCount())
        throw RunError::invalidIndex(index);
    return names()[static_cast<size_t>(index)];
}
