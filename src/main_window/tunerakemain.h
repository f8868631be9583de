#pragma once

#include "exitcommand.h"
#include "pumppacing.h"
#include "search/searchwindow.h"
#include "tags_report/codepage.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DirList;
class DirListView;
class DriveList;
class DriveListView;
class FileList;
class FileListView;
class FolderCache;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class SearchCommand;

// The program's one window.
class TunerakeMain : public QWidget, public SearchWindow {
    Q_OBJECT
public:
    // `driveRoots`: mount points of the drives, drive c first.
    explicit TunerakeMain(const std::vector<std::string>& driveRoots, QWidget* parent = nullptr);
    ~TunerakeMain() override;

    // Ends the application at once: an open report is closed with every line written, then
    // the process ends with `exitCode` and no further handler runs.
    void endAtOnce(int exitCode) override;
    // Tests replace the end of the process.
    void setProcessEnd(std::function<void(int)> end) { processEnd_ = std::move(end); }

    SearchCommand& searchCommand() { return *search_; }
    const FolderCache& folderCache() const { return *folders_; }

    // The texts a search writes. While the window does not draw, the last of them waits for
    // the next drawing: setting a text costs a text layout that nobody would see.
    void showOpenFailure(const std::string& path) override;
    void showTags(const CodePage& page, std::string_view title, std::string_view artist,
                  std::string_view comment) override;
    // Label1 := " <foundCount>個発見   "
    void showFoundCount() override;

    // Lets pending events run once, as a running search does at every folder; the window
    // stops drawing between such calls until endPumping().
    void pumpEvents() override;
    void endPumping() override;

    DirList& folderList() override { return *dirs_; }
    FileList& fileList() override { return *files_; }
    DriveList& driveList() { return *drives_; }
    std::string machineName() const override;
    std::string driveText() const override;
    std::string filePattern() const override;
    void searchBegins() override;
    void searchEnds() override;
    void showMessage(const std::string& text) override;

    // Runs the handler of a browsing action: an error it does not trap shows its message, and
    // the window goes on.
    void runHandler(const std::function<void()>& handler);

    // The controls, with their names in the window.
    QLabel* Label1;
    std::array<QLabel*, 1> Label2;
    QLabel* Label3;
    std::array<QLabel*, 3> TagDat;
    QLineEdit* Text1;
    QLineEdit* txtSearchSpec;
    DriveListView* drvList;
    DirListView* dirList;
    FileListView* filList;
    QPushButton* cmdSearch;
    QPushButton* cmdExit;

    static const QString ExitCaption;   // "終了(&X)"
    static const QString CancelCaption; // "ｷｬﾝｾﾙ"
    ExitCommand& exitCommand() { return exit_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void load();
    void dirListChange();
    void dirListOpen();
    void drvListChange();

    std::shared_ptr<FolderCache> folders_;
    std::unique_ptr<DriveList> drives_;
    std::unique_ptr<DirList> dirs_;
    std::unique_ptr<FileList> files_;
    std::unique_ptr<SearchCommand> search_;
    std::function<void(int)> processEnd_;
    QShortcut* escape_; // Cancel by keyboard, while a search runs
    PumpPacing pacing_;
    ExitCommand exit_{*this};
    void showPendingTexts();
    void showPendingMachineName();
    std::optional<QString> pendingMachineName_;
    // The bytes of the last tag texts, kept in buffers that a search reuses for every file.
    std::optional<CodePage> pendingTagPage_;
    std::array<std::string, 3> pendingTagBytes_;
    bool pendingCount_ = false;
    QPointer<QWidget> focusBeforeSearch_;
};
