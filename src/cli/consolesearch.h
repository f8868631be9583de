#pragma once

#include "lists/browsinglists.h"
#include "main_window/pumppacing.h"
#include "options.h"
#include "search/searchcommand.h"
#include "search/searchwindow.h"

#include <chrono>
#include <string>
#include <vector>

// The console program's one search: what the window's Search button does, from the folder on
// the command line, with the progress, the files that could not be read and the messages on
// standard error.
class ConsoleSearch : public SearchWindow {
public:
    // Incomplete: the catalogue for scripts holds everything but what the warnings named.
    enum Status {
        Complete = 0,
        SearchFailed = 1,
        UsageFailed = 2,
        Incomplete = 3,
        Interrupted = 130
    };

    // `driveRoots`: the drives' roots, drive c first, as the window's drive selector has them.
    ConsoleSearch(const Options& options, const std::vector<std::string>& driveRoots);
    ~ConsoleSearch() override;

    // Searches the folder and writes the catalogue; returns the exit status.
    int run();

    DirList& folderList() override { return lists_.dirs; }
    FileList& fileList() override { return lists_.files; }
    std::string machineName() const override { return options_.machine; }
    std::string driveText() const override { return lists_.drives.drive(); }
    std::string filePattern() const override;
    void searchBegins() override;
    void searchEnds() override;
    void pumpEvents() override;
    bool stopAsked() const override;
    void endPumping() override {}
    void showFoundCount() override {}
    void showMessage(const std::string& text) override;
    void endAtOnce(int exitCode) override;
    void showOpenFailure(const std::string& path, int error) override;
    bool warnAndGoOn(const std::string& text) override;
    void showTags(const CodePage&, std::string_view, std::string_view, std::string_view) override {}

private:
    // A line of its own on standard error, below any progress line.
    void say(const std::string& line);
    void drawProgress();
    void clearProgress();
    std::string location();
    // The catalogue written in its file's place; returns the status that leaves.
    int keepCatalogue();

    const Options& options_;
    BrowsingLists lists_;
    SearchCommand search_;
    // The progress line is redrawn as often as the window redraws.
    PumpPacing pacing_;
    const bool progress_;
    // Columns the progress line takes now: 0 when none shows.
    int progressColumns_ = 0;
    std::chrono::steady_clock::time_point started_;
    // The report was opened: what went wrong before is the command line's fault.
    bool began_ = false;
    // A message was shown: the catalogue is not whole.
    bool failed_ = false;
    // A folder or a file a catalogue for scripts goes without, named in a warning.
    bool incomplete_ = false;
};
