#include "searchcommand.h"

#include "lists/dirlist.h"
#include "lists/filelist.h"
#include "searchstopped.h"
#include "searchwindow.h"
#include "tags_report/runerror.h"

SearchCommand::SearchCommand(SearchWindow& window, CodePage codePage, std::string libraryPath)
    : window_(window), report_(codePage), library_(std::move(libraryPath)),
      tagReader_(library_, report_, codePage, window), walk_(window, tagReader_) {}

void SearchCommand::click() {
    // A second search would empty the report the first one is writing.
    if (running_)
        return;
    SearchWindow& w = window_;
    // Opening a folder leaves the last catalogue alone: keyboard browsing comes through here.
    DirList& dirs = w.folderList();
    const std::string highlighted = dirs.list(dirs.listIndex());
    if (dirs.path() != highlighted) {
        dirs.setPath(highlighted);
        return;
    }
    try {
        report_.OpenReport(w.machineName(), w.driveText());
    } catch (const RunError& e) {
        // No report, no search: the window stays ready.
        w.showMessage(e.message());
        return;
    }
    running_ = true;
    w.searchBegins();
    runSearch();
    report_.CloseReport();
    w.searchEnds();
    running_ = false;
}

void SearchCommand::runSearch() {
    SearchWindow& w = window_;
    try {
        // A Cancel seen while the start folder is read ends the search too.
        w.searchFlag = -1;
        beginWalk();
        // The start folder as it is now, not as it was when it was opened, taken like every
        // other folder of the search, so that the window takes input while it is read.
        DirList& dirs = w.folderList();
        dirs.setPath(dirs.path());
        w.fileList().setPattern(w.filePattern());
        walk_.search(dirs.path(), std::string());
        w.fileList().setPath(dirs.path());
        endWalk();
        w.endPumping();
    } catch (const SearchStopped&) {
        // Ended while the walk waited for the read-ahead: the lists show one folder as they
        // always do, and nothing more is asked of the storage.
        endWalk();
        w.endPumping();
    } catch (...) {
        // What the walk does not trap ends the program, the rows written so far kept.
        endWalk();
        w.endPumping(); // the message box shows over a window drawn as it stands
        w.showMessage(RunError::messageOf(std::current_exception()));
        w.endAtOnce(1);
    }
}

void SearchCommand::beginWalk() {
    DirList& dirs = window_.folderList();
    FolderCache& cache = dirs.cache();
    if (!readAheadOn_) {
        // The start folder as it is now, checked on disc.
        cache.entries(dirs.path());
        cache.setSearching(true);
        return;
    }
    cache.setSearching(true);
    // The start folder as it is now: checked on disc by a reader when the walk takes it.
    auto known = cache.release(dirs.path());
    SearchWindow& w = window_;
    // The window takes input while the walk waits for a reader; a Cancel seen then ends the
    // search.
    const auto pump = [this] {
        window_.pumpEvents();
        return window_.searchFlag == 0;
    };
    readAhead_ = std::make_unique<ReadAhead>(
        dirs.path(), std::move(known), NamePattern(w.filePattern()),
        [this] { return tagReader_.fileReader(); }, pump, readAheadSettings_);
    cache.setSource(readAhead_.get());
    tagReader_.setResults(readAhead_.get());
}

void SearchCommand::endWalk() {
    FolderCache& cache = window_.folderList().cache();
    cache.setSearching(false);
    if (!readAhead_)
        return;
    cache.setSource(nullptr);
    tagReader_.setResults(nullptr);
    readAheadCounts_ = readAhead_->counts();
    readAhead_.reset();
}
