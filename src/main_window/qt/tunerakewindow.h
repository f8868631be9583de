#pragma once

#include "main_window/formlayout.h"
#include "main_window/formtable.h"
#include "main_window/tunerakemain.h"
#include "main_window/windowcontrols.h"

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class DirListView;
class DriveListView;
class FileListView;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;

// The program's one window in Qt Widgets: it makes the controls and hands their events to the
// window's behaviour.
class TunerakeWindow : public QWidget, public WindowControls {
    Q_OBJECT
public:
    // `driveRoots`: mount points of the drives, drive c first.
    explicit TunerakeWindow(const std::vector<std::string>& driveRoots, QWidget* parent = nullptr);
    ~TunerakeWindow() override;

    TunerakeMain& behaviour() { return main_; }

    std::string text(Text which) const override;
    void setText(Text which, const std::string& text) override;
    void hide(Control which) override;
    void lock(Control which, bool locked) override;
    void takeEscape(bool taken) override;
    Control focused() const override;
    void focus(Control which) override;
    void setDrawing(bool on) override;
    void processInput() override;
    void showMessage(const std::string& text) override;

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

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static const form::Layout Layout;

    void buildControls();
    QWidget* makeControl(const form::Control& c);
    template <typename Widget> Widget* built(form::Id id) const {
        return static_cast<Widget*>(built_[form::index(id)]);
    }
    QWidget* control(Control which) const;
    QWidget* textControl(Text which) const;

    TunerakeMain main_;
    // The controls by the form's ids.
    std::array<QWidget*, form::Controls.size()> built_{};
    QShortcut* escape_; // Cancel by keyboard, while a search runs
};
