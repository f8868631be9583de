#pragma once

#include "tags_report/tagview.h"

#include <cstdint>
#include <string>

class DirList;
class FileList;

// What the Search command and the folder walk use of the window: the two browsing lists, the
// state they share with it, and what they ask it to show or do. The window implements it;
// tests of the walk can put something plainer in its place.
class SearchWindow : public TagView {
public:
    // What a walk of one folder returns.
    static constexpr int16_t STOPPED = -1;
    static constexpr int16_t NORMAL = 0;

    // -1 while the walk goes on; Cancel sets it to 0.
    int16_t searchFlag = 0;
    // Files read by the search so far.
    int32_t foundCount = 0;

    virtual DirList& folderList() = 0;
    virtual FileList& fileList() = 0;

    // The report's name parts and the pattern of the files to read, as the user left them
    // (UTF-8).
    virtual std::string machineName() const = 0;
    virtual std::string driveText() const = 0;
    virtual std::string filePattern() const = 0;

    // The controls while a search runs: Cancel in place of Exit, browsing locked, the machine
    // name kept from the keyboard; afterwards the finished state.
    virtual void searchBegins() = 0;
    virtual void searchEnds() = 0;

    // Lets pending events run once, as the walk does at every folder; between such calls the
    // window may put off its drawing until endPumping().
    virtual void pumpEvents() = 0;
    virtual void endPumping() = 0;
    // Whether a stop was asked in a way that needs no event pump (the console's Ctrl+C): the
    // walk looks between two files too, where the window takes no input.
    virtual bool stopAsked() const { return false; }
    // A folder the walk could not take (gone, unreadable, too full for the lists): true where
    // the window takes `text` as a warning and the walk goes on past the folder; false where it
    // is the search's error, as the window's own catalogue has it.
    virtual bool warnAndGoOn(const std::string& text) {
        (void)text;
        return false;
    }
    // foundCount changed.
    virtual void showFoundCount() = 0;

    // The program's message box, over the window.
    virtual void showMessage(const std::string& text) = 0;
    // Closes the open report with every line written, then ends the process with `exitCode`.
    // Returns only where a test replaced the end of the process, or where the front end ends
    // it itself once the search command has closed the report (the console program).
    virtual void endAtOnce(int exitCode) = 0;

protected:
    ~SearchWindow() override = default;
};
