/*
 * Keeps an owner-drawn list box in step with a DirList. The constructor hooks the list's move and
 * highlight callbacks. A move refills the box at once while the window draws; otherwise it only
 * marks the box stale, and setDrawing(true) catches up. The rows are the chain entries followed by
 * the subfolders, and each row's item data holds its indent level. The list's index counts from
 * the first subfolder row, so the box row is listIndex plus the chain's length, in both
 * directions.
 */
#include "dirlistbox.h"

#include "lists/dirlist.h"
#include "messagetext.h"
#include "tags_report/codepage.h"
#include "tags_report/widename_windows.h"

#include <string>

namespace {

// One step of indentation per folder level, in pixels at 96 dpi.
constexpr int IndentStep = 8;

std::wstring shown(std::string_view name) {
    return wideName(CodePage::displayName(name));
}

} // namespace

DirListBox::DirListBox(DirList& dirs, HWND box) : dirs_(dirs), box_(box) {
    dirs_.onMoved = [this] {
        if (drawing_)
            fill();
        else
            stale_ = true;
    };
    dirs_.onHighlight = [this] {
        // A stale box's rows no longer match the list, so the highlight waits for the refill,
        // which sets it itself.
        if (!stale_)
            SendMessageW(box_, LB_SETCURSEL, WPARAM(dirs_.listIndex() + chainSize()), 0);
    };
}

int DirListBox::chainSize() const {
    return int(dirs_.chain().size());
}

void DirListBox::setDrawing(bool on) {
    drawing_ = on;
    if (on && stale_)
        fill();
}

void DirListBox::fill() {
    stale_ = false;
    // Redraw stays off while the rows go in, so the box paints once, on the invalidation at the
    // end, rather than once per row.
    SendMessageW(box_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(box_, LB_RESETCONTENT, 0, 0);
    const auto& chain = dirs_.chain();
    for (size_t i = 0; i < chain.size(); ++i) {
        const std::string& full = chain[i];
        // The first chain entry shows whole. The others show only what follows their last
        // backslash, or the whole name when there is none, since npos plus one is 0.
        const std::string_view name =
            i == 0 ? std::string_view(full)
                   : std::string_view(full).substr(full.find_last_of('\\') + 1);
        // The box is created without sorting, so rows keep the order they are added in and row
        // numbers match chain and subfolder positions.
        const LRESULT row = SendMessageW(box_, LB_ADDSTRING, 0, LPARAM(shown(name).c_str()));
        SendMessageW(box_, LB_SETITEMDATA, WPARAM(row), LPARAM(i));
    }
    if (const auto& entries = dirs_.entries()) {
        for (const std::string& name : entries->subfolders) {
            const LRESULT row = SendMessageW(box_, LB_ADDSTRING, 0, LPARAM(shown(name).c_str()));
            // Every subfolder sits one level deeper than the last chain row: with a chain of 3,
            // the chain rows get levels 0, 1 and 2 and the subfolders get 3.
            SendMessageW(box_, LB_SETITEMDATA, WPARAM(row), LPARAM(chain.size()));
        }
    }
    SendMessageW(box_, LB_SETCURSEL, WPARAM(dirs_.listIndex() + chainSize()), 0);
    SendMessageW(box_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box_, nullptr, TRUE);
}

void DirListBox::selectionChanged() {
    const LRESULT row = SendMessageW(box_, LB_GETCURSEL, 0, 0);
    // Rows above the subfolders give negative indices: with a chain of 3, row 0 passes -3 and row
    // 2 passes -1.
    if (row != LB_ERR)
        dirs_.takeHighlight(int(row) - chainSize());
}

int DirListBox::rowHeight(int dpi) {
    // 16 pixels at 96 dpi and 24 at 144.
    return MulDiv(16, dpi, 96);
}

void DirListBox::measure(MEASUREITEMSTRUCT& item, int dpi) const {
    item.itemHeight = UINT(rowHeight(dpi));
}

void DirListBox::draw(const DRAWITEMSTRUCT& item, int dpi) const {
    // An empty box can ask for a focus rectangle with no item behind it; there is no text to draw
    // then.
    if (item.itemID == UINT(-1))
        return;
    const bool selected = item.itemState & ODS_SELECTED;
    HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int length = int(SendMessageW(box_, LB_GETTEXTLEN, item.itemID, 0));
    // A failed length query returns a negative value, which leaves the text empty.
    std::wstring text(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        SendMessageW(box_, LB_GETTEXT, item.itemID, LPARAM(text.data()));
    RECT area = item.rcItem;
    // Each level indents 8 pixels at 96 dpi, less 4. Level 0 starts 4 pixels in and level 2 starts
    // 20 in; at 144 dpi level 0 starts 12 - 6 = 6 in.
    area.left += MulDiv(IndentStep * (int(item.itemData) + 1), dpi, 96) - MulDiv(4, dpi, 96);
    // Cut in the middle: names that share their start ("Program Files", "Program Files (x86)")
    // must not look the same, as they would with the end cut.
    const std::wstring shownText = elideMiddle(
        text,
        [dc](std::wstring_view part) {
            SIZE size{};
            GetTextExtentPoint32W(dc, part.data(), int(part.size()), &size);
            return int(size.cx);
        },
        int(area.right - area.left));
    DrawTextW(dc, shownText.c_str(), int(shownText.size()), &area,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(dc, &item.rcItem);
}
