/*
 * Walks a folder tree through the window's folder list, which all calls share. Each `search` warns
 * of subfolders it cannot enter, moves the list into each subfolder in turn and recurses, then
 * reads the folder's own files and moves the list back to the parent. Because each child leaves
 * the list elsewhere, every turn first moves it back to `dirPath`.
 */
#include "dirsearch.h"

#include "lists/dirlist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "lists/folderpath.h"
#include "searchstopped.h"
#include "searchwindow.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/pathseparator.h"
#include "tags_report/runerror.h"
#include "tags_report/tagreader.h"
#include "walkorder.h"

#include <cerrno>
#include <limits>

DirSearch::DirSearch(SearchWindow& window, TagReader& tagReader)
    : pump([&window] { window.pumpEvents(); }), window_(window), tagReader_(tagReader) {}

int16_t DirSearch::search(const std::string& dirPath, const std::string& parentPath) {
    SearchWindow& w = window_;
    // -1 marks the search as running. The pump sets 0 when the user ends it.
    w.searchFlag = -1;
    pump();
    if (w.searchFlag == 0)
        return SearchWindow::STOPPED;
    try {
        DirList& dirs = w.folderList();
        warnOfClosedSubfolders();
        // Counted once on entry; `subfolderIndex` picks which entry each count stands for.
        auto countdown = static_cast<int16_t>(dirs.listCount());
        int16_t childResult = SearchWindow::NORMAL;
        while (countdown > 0 && w.searchFlag == -1) {
            // The path before entering the child becomes the child's `parentPath`, so the child
            // returns here.
            const std::string saved = dirs.path();
            // In an undisturbed walk the list already shows dirPath, put there a moment ago by
            // the move that ended the previous subfolder: moving it there again would only
            // check the folder on disc once more.
            if (saved != dirPath && !moveTo(dirPath))
                return SearchWindow::NORMAL; // gone: nothing more of it can be walked
            // The list may now hold no subfolders, and then no entry is asked for.
            if (dirs.listCount() > 0 && moveTo(dirs.list(int(subfolderIndex(countdown)))))
                childResult = search(dirs.path(), saved);
            --countdown;
            // A stopped subfolder leaves the lists where it stopped.
            if (childResult == SearchWindow::STOPPED)
                return SearchWindow::NORMAL;
        }
        readFiles();
        // The outermost call passes an empty parent and stays in its folder.
        if (!parentPath.empty())
            moveTo(parentPath);
        return SearchWindow::NORMAL;
    } catch (const RunError& e) {
        // Only a full list is handled here; every other error propagates.
        if (e.number() != RunError::OutOfMemory)
            throw;
        w.endPumping(); // the message box shows over a window drawn as it stands
        w.showMessage(localized("ﾘｽﾄ ﾎﾞｯｸｽがいっぱいになりました。検索を中止します。",
                                "the list is full (at most 32767 entries); the search stops"));
        // 0 ends the loops of every enclosing call.
        w.searchFlag = 0;
        return SearchWindow::STOPPED;
    }
}

bool DirSearch::moveTo(const std::string& path) {
    try {
        window_.folderList().setPath(path);
        return true;
    } catch (const RunError& e) {
        // If the window declines to continue, the error propagates; otherwise this folder is
        // skipped.
        if (!window_.warnAndGoOn(e.message()))
            throw;
        return false;
    }
}

void DirSearch::warnOfClosedSubfolders() {
    const DirList& dirs = window_.folderList();
    if (!dirs.entries())
        return;
    for (const std::string& name : dirs.entries()->closed)
        if (!window_.warnAndGoOn(folderError(EACCES, childPath(dirs.path(), name)).message()))
            return;
}

void DirSearch::readFiles() {
    SearchWindow& w = window_;
    FileList& files = w.fileList();
    const auto count = static_cast<int16_t>(files.listCount());
    if (count == 0)
        return;
    std::string prefix = w.folderList().path();
    // "/music" becomes "/music/", so that prefix plus name is the file's path.
    if (!prefix.ends_with(PathSeparator))
        prefix += PathSeparator;
    for (int16_t i = 0; i <= count - 1; ++i) {
        // Checked before each file, so a stop takes effect between reads.
        if (w.stopAsked())
            throw SearchStopped{};
        const std::string& name = files.list(i);
        tagReader_.MP3_open(prefix + name, name);
        // Checked before the increment, so the count never passes the `int32_t` maximum.
        if (w.foundCount == std::numeric_limits<int32_t>::max())
            throw RunError(RunError::Overflow,
                           localized("見つかったファイルの数が多すぎます（オーバーフロー）",
                                     "too many files found (overflow)"));
        ++w.foundCount;
        w.showFoundCount();
    }
}
