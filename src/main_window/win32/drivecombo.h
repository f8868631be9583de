#pragma once

#include <windows.h>

class DriveList;

// The drive selector on the screen, a drop-down list of the drives' texts.
class DriveCombo {
public:
    DriveCombo(DriveList& drives, HWND combo);

    HWND handle() const { return combo_; }
    // The user picked a drive.
    void picked();

private:
    DriveList& drives_;
    HWND combo_;
};
