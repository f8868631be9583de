#pragma once

#include <string>

// The controls the window's behaviour drives. Each front end makes them, forwards their events
// to `TunerakeMain` and does here only what its toolkit must: the rules are all below.
class WindowControls {
public:
    // The controls that can take the focus; Other is anything else, or nothing.
    enum class Control { Other, Search, Exit, DriveList, DirList, MachineName };
    static constexpr Control Focusable[] = {Control::Search, Control::Exit, Control::DriveList,
                                            Control::DirList, Control::MachineName};
    // The texts the behaviour reads or writes (UTF-8).
    enum class Text { FoundCount, Title, Artist, Comment, MachineName, Pattern, ExitCaption };

    virtual std::string text(Text which) const = 0;
    virtual void setText(Text which, const std::string& text) = 0;

    virtual void hide(Control which) = 0;
    // A locked control takes no input from the user: a list cannot move, the machine-name box
    // still shows what is written into it but takes no typing.
    virtual void lock(Control which, bool locked) = 0;
    // While taken, Escape reaches escapePressed() whatever control has the focus; otherwise it
    // is that control's.
    virtual void takeEscape(bool taken) = 0;

    virtual Control focused() const = 0;
    virtual void focus(Control which) = 0;

    // Off: the window puts its drawing off. On: it draws what changed meanwhile, the directory
    // list's rows included.
    virtual void setDrawing(bool on) = 0;
    // Runs the events that wait: the user's input and, while drawing is on, the drawing.
    virtual void processInput() = 0;

    // The program's message box: OK only, titled with the program's name.
    virtual void showMessage(const std::string& text) = 0;

protected:
    ~WindowControls() = default;
};
