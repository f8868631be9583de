#include "drivecombo.h"

#include "lists/drivelist.h"
#include "tags_report/codepage.h"
#include "tags_report/widename_windows.h"

DriveCombo::DriveCombo(DriveList& drives, HWND combo) : drives_(drives), combo_(combo) {
    for (const std::string& text : drives_.texts())
        SendMessageW(combo_, CB_ADDSTRING, 0,
                     LPARAM(wideName(CodePage::displayName(text)).c_str()));
    // A selection set by the program raises no notification: only the user's picks reach
    // the handler.
    drives_.onShown = [this] {
        SendMessageW(combo_, CB_SETCURSEL, WPARAM(drives_.listIndex()), 0);
    };
    SendMessageW(combo_, CB_SETCURSEL, WPARAM(drives_.listIndex()), 0);
}

void DriveCombo::picked() {
    const LRESULT index = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR)
        drives_.pick(int(index));
}
