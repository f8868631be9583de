// The Win32 window's controls as the shared form has them, and the form's pixels as the
// system scales them.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "lists/volumes.h"
#include "main_window/formlayout.h"
#include "main_window/formtable.h"
#include "main_window/win32/tunerakewindow.h"
#include "main_window/win32/windowdpi.h"
#include "tags_report/widename_windows.h"

#include <doctest/doctest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Where a control sits in its window's client area.
form::Pixels placeOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::wstring textOf(HWND control) {
    wchar_t text[256]{};
    GetWindowTextW(control, text, 256);
    return text;
}

LOGFONTW fontOf(HWND control) {
    LOGFONTW font{};
    HGDIOBJ handle = HGDIOBJ(SendMessageW(control, WM_GETFONT, 0, 0));
    REQUIRE(handle);
    REQUIRE(GetObjectW(handle, sizeof font, &font) == sizeof font);
    return font;
}

// Every control where the form puts it at `dpi`, in the form's font at that scale. A closed
// drop-down list is as high as its font makes it.
void checkLaidOut(TunerakeWindow& window, int dpi) {
    const form::Layout layout = form::layOut(dpi);
    for (const form::Control& c : form::Controls) {
        INFO(std::string(c.name), " at ", dpi, " dpi");
        HWND control = window.item(c.id);
        const form::Pixels expected = layout.controls[form::index(c.id)];
        form::Pixels place = placeOf(control);
        if (c.kind == form::Kind::DriveList)
            place.height = expected.height;
        CHECK(place == expected);
        const LOGFONTW font = fontOf(control);
        CHECK(std::wstring(font.lfFaceName) == wideName(form::TheWindow.font.face));
        CHECK(font.lfHeight == -MulDiv(form::TheWindow.font.points, dpi, 72));
        CHECK(font.lfWeight == (form::TheWindow.font.bold ? FW_BOLD : FW_NORMAL));
        CHECK(font.lfCharSet == form::TheWindow.font.charset);
    }
}

} // namespace

namespace doctest {
template <> struct StringMaker<form::Pixels> {
    static String convert(const form::Pixels& p) {
        return String("{") + toString(p.left) + ", " + toString(p.top) + ", " + toString(p.width) +
               ", " + toString(p.height) + "}";
    }
};
} // namespace doctest

TEST_CASE("the form's pixels are the system's scaling of its twips") {
    for (int dpi : {96, 120, 144, 168, 192, 240}) {
        for (int twips = -30; twips <= 6200; ++twips) {
            if (form::toPixels(twips, dpi) != MulDiv(twips, dpi, 1440)) {
                FAIL_CHECK(twips, " twips at ", dpi, " dpi: ", form::toPixels(twips, dpi),
                           " against ", MulDiv(twips, dpi, 1440));
            }
        }
    }
}

TEST_CASE("the window builds every control from the form") {
    TunerakeWindow window(systemVolumes());
    HWND main = window.handle();
    ShowWindow(main, SW_SHOWNORMAL);
    const int dpi = windowDpi(main);
    CHECK(textOf(main) == wideName(form::TheWindow.caption));
    const form::Pixels client = form::layOut(dpi).clientArea;
    RECT area{};
    GetClientRect(main, &area);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    CHECK(form::Pixels{origin.x, origin.y, area.right, area.bottom} == client);
    checkLaidOut(window, dpi);

    std::vector<HWND> tabOrder;
    for (const form::Control& c : form::Controls) {
        INFO(std::string(c.name));
        HWND control = window.item(c.id);
        REQUIRE(control);
        CHECK(GetParent(control) == main);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        CHECK(bool(style & WS_VISIBLE) == c.shown);
        CHECK(bool(style & WS_TABSTOP) == form::takesFocus(c));
        if (c.kind != form::Kind::DriveList && c.kind != form::Kind::DirList &&
            c.kind != form::Kind::FileList)
            CHECK(textOf(control) == wideName(c.caption));
        if (c.names) // a screen reader names a control after the label before it
            CHECK(GetWindow(window.item(*c.names), GW_HWNDPREV) == control);
        if (form::takesFocus(c))
            tabOrder.push_back(control);
    }
    const LRESULT defaultId = SendMessageW(main, DM_GETDEFID, 0, 0);
    REQUIRE(HIWORD(defaultId) == DC_HASDEFID);
    CHECK(GetDlgItem(main, LOWORD(defaultId)) ==
          window.item(*form::find(form::TheWindow.defaultButton)));

    // Tab goes round the controls in the form's order.
    CHECK(GetFocus() == tabOrder.front());
    for (size_t i = 0; i < tabOrder.size(); ++i) {
        CHECK(GetNextDlgTabItem(main, tabOrder[i], FALSE) == tabOrder[(i + 1) % tabOrder.size()]);
    }
}

// Wine moves no window between monitors of different scales: the message the system sends
// then is sent here by hand.
TEST_CASE("a window moved to a monitor of another scale stays where the system puts it") {
    TunerakeWindow window(systemVolumes());
    HWND main = window.handle();
    ShowWindow(main, SW_SHOWNORMAL);
    for (int dpi : {144, 120, 192, 96}) {
        RECT suggested{300 + dpi, 200, 300 + dpi + MulDiv(360, dpi, 96),
                       200 + MulDiv(280, dpi, 96)};
        SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
        RECT frame{};
        GetWindowRect(main, &frame);
        CHECK(frame.left == suggested.left);
        CHECK(frame.top == suggested.top);
        CHECK(frame.right == suggested.right);
        CHECK(frame.bottom == suggested.bottom);
        checkLaidOut(window, dpi);
    }
}
