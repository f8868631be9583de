#pragma once

#include "dirlistbox.h"
#include "drivecombo.h"
#include "main_window/formlayout.h"
#include "main_window/formtable.h"
#include "main_window/tunerakemain.h"
#include "main_window/windowcontrols.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

// The program's one window in Win32: a window of the dialog class, so that the system's dialog
// keys work (Tab, Enter for the default button, Escape, access keys); it makes the controls
// and hands their events to the window's behaviour.
class TunerakeWindow : public WindowControls {
public:
    // `driveRoots`: the drives' roots, drive c first.
    explicit TunerakeWindow(const std::vector<std::string>& driveRoots);
    ~TunerakeWindow();
    TunerakeWindow(const TunerakeWindow&) = delete;
    TunerakeWindow& operator=(const TunerakeWindow&) = delete;

    HWND handle() const { return window_; }
    // The control the form calls `id`.
    HWND item(form::Id id) const;
    TunerakeMain& behaviour() { return main_; }
    // Runs the events until the program ends.
    int run();

    std::string text(Text which) const override;
    void setText(Text which, const std::string& text) override;
    void hide(Control which) override;
    void lock(Control which, bool locked) override;
    void takeEscape(bool) override {}
    Control focused() const override;
    void focus(Control which) override;
    void setDrawing(bool on) override;
    void processInput() override;
    void showMessage(const std::string& text) override;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void command(int id, int code);
    void createControls();
    void createControl(const form::Control& c);
    void layOutControls(int dpi);
    // At the window's own place on the screen.
    void placeWindow(int dpi);
    HWND control(Control which) const;
    HWND textControl(Text which) const;

    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH grey_ = nullptr;
    HBRUSH buttonGrey_ = nullptr;
    // The controls by the form's ids.
    std::array<HWND, form::Controls.size()> built_{};
    TunerakeMain main_;
    std::unique_ptr<DriveCombo> drvList;
    std::unique_ptr<DirListBox> dirList;
};
