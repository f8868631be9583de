#pragma once

#include "exitcommand.h"
#include "lists/browsinglists.h"
#include "pumppacing.h"
#include "search/searchwindow.h"
#include "tags_report/codepage.h"
#include "windowcontrols.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SearchCommand;

// The program's one window as state and handlers, whatever toolkit draws it. A front end makes
// the controls, calls load() once they stand, and forwards the user's events.
class TunerakeMain : public SearchWindow {
public:
    // `driveRoots`: the drives' roots, drive c first.
    TunerakeMain(WindowControls& controls, const std::vector<std::string>& driveRoots);
    ~TunerakeMain() override;
    TunerakeMain(const TunerakeMain&) = delete;
    TunerakeMain& operator=(const TunerakeMain&) = delete;

    // The window's events. Each one traps what its handler raises: the message shows and the
    // window goes on. Load failing ends the program, which cannot start without its lists.
    void load();
    void unload();
    void cmdSearchClick();
    void cmdExitClick();
    void drvListChange();
    void dirListOpen();
    void txtSearchSpecChange();
    // Enter that no button took presses the default button, wherever the focus is.
    void enterPressed();
    void escapePressed();
    // The user is about to act on the machine-name box.
    void machineNameInput();

    DirList& folderList() override { return lists_.dirs; }
    FileList& fileList() override { return lists_.files; }
    DriveList& driveList() { return lists_.drives; }
    SearchCommand& searchCommand() { return *search_; }
    const FolderCache& folderCache() const { return *lists_.folders; }
    ExitCommand& exitCommand() { return exit_; }

    // Tests replace the end of the process.
    void setProcessEnd(std::function<void(int)> end) { processEnd_ = std::move(end); }

    // What the search asks of the window.
    std::string machineName() const override;
    std::string driveText() const override;
    std::string filePattern() const override;
    void searchBegins() override;
    void searchEnds() override;
    // While the window does not draw, the last of these texts waits for the next drawing:
    // setting a text costs a text layout that nobody would see.
    void showOpenFailure(const std::string& path, int error) override;
    void showTags(const CodePage& page, std::string_view title, std::string_view artist,
                  std::string_view comment) override;
    void showFoundCount() override;
    void pumpEvents() override;
    void endPumping() override;
    void showMessage(const std::string& text) override;
    void endAtOnce(int exitCode) override;

private:
    using Control = WindowControls::Control;
    using Text = WindowControls::Text;

    void runHandler(const std::function<void()>& handler);
    std::string startFolder() const;
    void dirListChange();
    void changeDrive();
    void draw();
    void showPendingMachineName();
    void showPendingTexts();

    WindowControls& controls_;
    BrowsingLists lists_;
    std::unique_ptr<SearchCommand> search_;
    std::function<void(int)> processEnd_;
    PumpPacing pacing_;
    ExitCommand exit_{*this};
    // Hidden for good once a search has run: one search per start.
    bool searchShown_ = true;
    bool drawing_ = true;
    // Where the focus goes back when the search ends.
    Control focusBeforeSearch_ = Control::Other;
    // The texts waiting for the next drawing; the tag bytes sit in buffers that a search
    // reuses for every file.
    std::optional<std::string> pendingMachineName_;
    std::optional<CodePage> pendingTagPage_;
    std::array<std::string, 3> pendingTagBytes_;
    bool pendingCount_ = false;
};
