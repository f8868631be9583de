#pragma once

#include "dirsearch.h"
#include "tags_report/report.h"
#include "tags_report/tagreader.h"
#include "tags_report/vbmp3library.h"

class TunerakeMain;

// The Search button: one whole search from the directory list's open folder, or, when another
// folder is highlighted, only the opening of that folder.
class SearchCommand {
public:
    explicit SearchCommand(TunerakeMain& window, CodePage codePage = CodePage::system(),
                           QString libraryPath = Vbmp3Library::defaultPath());

    void click();

    Report& report() { return report_; }
    Vbmp3Library& library() { return library_; }
    DirSearch& walk() { return walk_; }

private:
    void lockBrowsing(bool locked);

    TunerakeMain& window_;
    Report report_;
    Vbmp3Library library_;
    TagReader tagReader_;
    DirSearch walk_;
};
