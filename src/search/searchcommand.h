#pragma once

#include "dirsearch.h"
#include "readahead.h"
#include "tags_report/report.h"
#include "tags_report/tagreader.h"
#include "tags_report/vbmp3library.h"

class SearchWindow;

// The Search button: one whole search from the directory list's open folder, or, when another
// folder is highlighted, only the opening of that folder.
class SearchCommand {
public:
    explicit SearchCommand(SearchWindow& window, CodePage codePage = CodePage::system(),
                           std::string libraryPath = Vbmp3Library::defaultPath());

    // Refused while a search runs. An error of the search itself ends the program; one of the
    // opening of a folder goes to the caller, the lists unmoved.
    void click();
    bool running() const { return running_; }

    // Whether searches read ahead of the walk (on unless switched off, for comparisons).
    void setReadAhead(bool on) { readAheadOn_ = on; }
    // How the read-ahead reads, for tests: its limits, its access to the storage, its threads.
    void setReadAheadSettings(ReadAhead::Settings settings) {
        readAheadSettings_ = std::move(settings);
    }
    // What the read-ahead of the last search held and handed over.
    const ReadAhead::Counts& readAheadCounts() const { return readAheadCounts_; }
    // Ends what a walk holds while it runs: the folders taken as seen since the search began
    // are checked on disc again, and the read-ahead is stopped, its readers let go. Nothing
    // when no walk runs.
    void endWalk();

    Report& report() { return report_; }
    Vbmp3Library& library() { return library_; }
    DirSearch& walk() { return walk_; }

private:
    void runSearch();
    void beginWalk();

    SearchWindow& window_;
    Report report_;
    Vbmp3Library library_;
    TagReader tagReader_;
    DirSearch walk_;
    bool running_ = false;
    bool readAheadOn_ = true;
    ReadAhead::Settings readAheadSettings_;
    ReadAhead::Counts readAheadCounts_;
    std::unique_ptr<ReadAhead> readAhead_;
};
