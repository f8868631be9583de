// The window's behaviour on plain controls: what it writes stays in fields the tests read,
// the end of the process and the message boxes are recorded, and the user's input during a
// search is whatever the test puts in `onInput`.
#pragma once

#include "main_window/formtable.h"
#include "main_window/tunerakemain.h"
#include "main_window/windowcontrols.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class StandInControls : public WindowControls {
public:
    // As the window's form starts them.
    std::map<Text, std::string> texts = [] {
        std::map<Text, std::string> initial;
        for (const form::Control& c : form::Controls) {
            if (c.text)
                initial[*c.text] = c.caption;
        }
        return initial;
    }();
    std::set<Control> hidden;
    std::set<Control> locked;
    bool escapeTaken = false;
    Control focusOn = Control::Search;
    bool drawing = true;
    std::vector<std::string> messages;
    // Runs at every pass of the event loop a search lets through.
    std::function<void()> onInput;

    std::string text(Text which) const override { return texts.at(which); }
    void setText(Text which, const std::string& text) override { texts[which] = text; }
    void hide(Control which) override { hidden.insert(which); }
    void lock(Control which, bool on) override {
        if (on)
            locked.insert(which);
        else
            locked.erase(which);
    }
    void takeEscape(bool taken) override { escapeTaken = taken; }
    Control focused() const override { return focusOn; }
    void focus(Control which) override { focusOn = which; }
    void setDrawing(bool on) override { drawing = on; }
    void processInput() override {
        if (onInput)
            onInput();
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
};

struct StandInWindow {
    explicit StandInWindow(const std::vector<std::string>& driveRoots)
        : main(controls, driveRoots) {
        main.setProcessEnd([this](int code) { endCodes.push_back(code); });
        main.load();
    }

    StandInControls controls;
    TunerakeMain main;
    std::vector<int> endCodes;
};
