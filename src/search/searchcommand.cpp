#include "searchcommand.h"

#include "main_window/dirlist.h"
#include "main_window/drivelist.h"
#include "main_window/filelist.h"
#include "main_window/messagebox.h"
#include "main_window/runerror.h"
#include "main_window/tunerakemain.h"

#include <QLineEdit>
#include <QPushButton>

SearchCommand::SearchCommand(TunerakeMain& window, CodePage codePage, QString libraryPath)
    : window_(window), report_(codePage), library_(std::move(libraryPath)),
      tagReader_(library_, report_, codePage, window), walk_(window, tagReader_) {}

void SearchCommand::click() {
    TunerakeMain& w = window_;
    try {
        report_.OpenReport(w.Text1->text(), w.drvList->drive());
    } catch (const RunError& e) {
        // No report, no search: the window stays ready.
        showMessage(&w, e.message());
        return;
    }
    const QString highlighted = w.dirList->list(w.dirList->listIndex());
    if (w.dirList->path() != highlighted) {
        report_.CloseReport();
        w.dirList->setPath(highlighted);
        return;
    }
    w.cmdExit->setText(TunerakeMain::CancelCaption);
    // A second search or a moved list would make the walk read folders nobody chose.
    lockBrowsing(true);
    w.filList->setPattern(w.txtSearchSpec->text());
    walk_.search(w.dirList->path(), QString());
    w.endPumping();
    w.filList->setPath(w.dirList->path());
    report_.CloseReport();
    lockBrowsing(false);
    w.cmdSearch->setVisible(false);
    w.cmdExit->setText(TunerakeMain::ExitCaption);
}

void SearchCommand::lockBrowsing(bool locked) {
    for (QWidget* control :
         {static_cast<QWidget*>(window_.cmdSearch), static_cast<QWidget*>(window_.drvList),
          static_cast<QWidget*>(window_.dirList)})
        control->setEnabled(!locked);
}
