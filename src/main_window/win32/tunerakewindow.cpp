#include "tunerakewindow.h"

#include "accessiblename.h"
#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "messagebox.h"
#include "tags_report/widename_windows.h"

#include <commctrl.h>

namespace {

const wchar_t WindowClass[] = L"TunerakeMain";

// The controls' ids, in the window's tab order.
enum Id : int {
    IdSearch = 100,
    IdExit,
    IdLabel1,
    IdFiles,
    IdSpec,
    IdDrives,
    IdDirs,
    IdLabel2,
    IdTitle,
    IdArtist,
    IdComment,
    IdLabel3,
    IdText1,
};
const COLORREF Grey = RGB(192, 192, 192);

// Where each control sits, in twips: 1/1440 inch, converted at the window's DPI.
struct Place {
    int left, top, width, height;
};
constexpr Place ClientArea{1920, 1890, 5115, 3960};

int toPixels(int twips, int dpi) {
    return MulDiv(twips, dpi, 1440);
}

// Present from Windows 10 on; looked up so that the program still starts on older systems.
template <typename Function> Function systemRoutine(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

std::wstring windowText(HWND control) {
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

constexpr DWORD Label = SS_NOPREFIX | SS_LEFTNOWORDWRAP | WS_VISIBLE; // text as it is, cut off

// The controls in the window's tab order; their creation order is the order Tab moves in.
// Labels and hidden controls take no focus.
struct ControlSpec {
    int id;
    const wchar_t* kind;
    const wchar_t* text;
    DWORD style;
    Place place;
};

const ControlSpec Controls[] = {
    {IdSearch,
     WC_BUTTONW,
     L"検索(&S)",
     BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE,
     {480, 3000, 1200, 360}},
    {IdExit,
     WC_BUTTONW,
     L"終了(&X)",
     BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE,
     {480, 3480, 1200, 360}},
    {IdLabel1, WC_STATICW, L"0 個発見", Label, {960, 240, 1455, 255}},
    {IdFiles, WC_LISTBOXW, L"", LBS_SORT | WS_BORDER | WS_VSCROLL, {4800, 3840, 1815, 1710}},
    {IdSpec, WC_EDITW, L"*.MP3", ES_AUTOHSCROLL | WS_BORDER, {5280, 240, 615, 285}},
    {IdDrives,
     WC_COMBOBOXW,
     L"",
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE,
     {360, 600, 1575, 300}},
    {IdDirs,
     WC_LISTBOXW,
     L"",
     LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
         WS_BORDER | WS_TABSTOP | WS_VISIBLE,
     {360, 1080, 1575, 1560}},
    {IdLabel2, WC_STATICW, L"検索中", Label, {240, 240, 615, 255}},
    {IdTitle, WC_STATICW, L"Title", Label, {2040, 1440, 4095, 255}},
    {IdArtist, WC_STATICW, L"Artist", Label, {2040, 1920, 4095, 255}},
    {IdComment, WC_STATICW, L"comment", Label, {2040, 2400, 4095, 255}},
    // The label comes right before its box: a screen reader names the box after it.
    {IdLabel3, WC_STATICW, L"YourMachine", Label, {2040, 720, 1215, 255}},
    {IdText1,
     WC_EDITW,
     L"Default",
     ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE,
     {2040, 960, 1935, 270}},
};

} // namespace

TunerakeWindow::TunerakeWindow(const std::vector<std::string>& driveRoots)
    : main_(*this, driveRoots) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    grey_ = CreateSolidBrush(Grey);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    // A window of the dialog class: the dialog manager keeps its state there.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = instance;
    windowClass.hIcon = HICON(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    windowClass.hIconSm =
        HICON(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = grey_;
    windowClass.lpszClassName = WindowClass;
    RegisterClassExW(&windowClass);

    // A fixed dialog frame: closable, neither resizable, nor maximisable, nor minimisable.
    window_ =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, WindowClass,
                        L"Tunerake ver 0.01    by ノラク", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                        CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
    createControls();
    layOut();
    SendMessageW(window_, DM_SETDEFID, IdSearch, 0);
    main_.load();
}

TunerakeWindow::~TunerakeWindow() {
    if (window_)
        DestroyWindow(window_);
    if (font_)
        DeleteObject(font_);
    DeleteObject(grey_);
}

void TunerakeWindow::createControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlSpec& spec : Controls) {
        HWND control = CreateWindowExW(
            spec.id == IdText1 || spec.id == IdSpec ? WS_EX_CLIENTEDGE : 0, spec.kind, spec.text,
            WS_CHILD | spec.style, 0, 0, 0, 0, window_, HMENU(INT_PTR(spec.id)), instance, nullptr);
        switch (spec.id) {
        case IdSearch:
            cmdSearch = control;
            break;
        case IdExit:
            cmdExit = control;
            break;
        case IdLabel1:
            Label1 = control;
            break;
        case IdFiles:
            filList = control;
            break;
        case IdSpec:
            txtSearchSpec = control;
            break;
        case IdDrives:
            drvList = std::make_unique<DriveCombo>(main_.driveList(), control);
            break;
        case IdDirs:
            dirList = std::make_unique<DirListBox>(main_.folderList(), control);
            break;
        case IdLabel2:
            Label2[0] = control;
            break;
        case IdTitle:
        case IdArtist:
        case IdComment:
            TagDat[size_t(spec.id - IdTitle)] = control;
            break;
        case IdLabel3:
            Label3 = control;
            break;
        case IdText1:
            Text1 = control;
            break;
        }
    }
    // The lists have no label before them to take their names from.
    setAccessibleName(drvList->handle(), L"ドライブ");
    setAccessibleName(dirList->handle(), L"フォルダー");
    setAccessibleName(txtSearchSpec, L"検索するファイルのパターン");
    setAccessibleName(filList, L"検索するファイルの一覧");
    SetFocus(cmdSearch);
}

int TunerakeWindow::dpi() const {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = systemRoutine<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && window_)
        return int(getDpiForWindow(window_));
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

void TunerakeWindow::layOut() {
    const int dpi = this->dpi();
    // The window's font: where it is missing, the system puts a Japanese font of its own in
    // its place, asked for by the character set.
    if (font_)
        DeleteObject(font_);
    font_ = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                        SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック");
    for (const ControlSpec& spec : Controls) {
        HWND control = GetDlgItem(window_, spec.id);
        SendMessageW(control, WM_SETFONT, WPARAM(font_), FALSE);
        // A drop-down list's height is that of its list when dropped.
        const int height = spec.id == IdDrives ? 2000 : spec.place.height;
        SetWindowPos(control, nullptr, toPixels(spec.place.left, dpi),
                     toPixels(spec.place.top, dpi), toPixels(spec.place.width, dpi),
                     toPixels(height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SendMessageW(dirList->handle(), LB_SETITEMHEIGHT, 0, DirListBox::rowHeight(dpi));

    RECT frame{toPixels(ClientArea.left, dpi), toPixels(ClientArea.top, dpi),
               toPixels(ClientArea.left + ClientArea.width, dpi),
               toPixels(ClientArea.top + ClientArea.height, dpi)};
    const DWORD style = DWORD(GetWindowLongPtrW(window_, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE));
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = systemRoutine<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    if (adjustForDpi)
        adjustForDpi(&frame, style, FALSE, exStyle, UINT(dpi));
    else
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    SetWindowPos(window_, nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

int TunerakeWindow::run() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return int(message.wParam);
}

LRESULT CALLBACK TunerakeWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<TunerakeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(self));
    }
    auto* self = reinterpret_cast<TunerakeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->window_ == window)
        return self->handle(message, wParam, lParam);
    return DefDlgProcW(window, message, wParam, lParam);
}

LRESULT TunerakeWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC: {
        // The labels on the grey, in black; the machine-name box keeps the system's colours,
        // also while it takes no typing.
        if (HWND(lParam) == Text1 || HWND(lParam) == txtSearchSpec)
            break;
        HDC dc = HDC(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, Grey);
        return LRESULT(grey_);
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: // the dialog manager paints the window's ground with this
        return LRESULT(grey_);
    case WM_MEASUREITEM: {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item.CtlID == IdDirs && dirList) {
            dirList->measure(item, dpi());
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID == IdDirs && dirList) {
            dirList->draw(item, dpi());
            return TRUE;
        }
        break;
    }
    case WM_DPICHANGED:
        layOut();
        return 0;
    case WM_CLOSE:
        main_.unload();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefDlgProcW(window_, message, wParam, lParam);
}

void TunerakeWindow::command(int id, int code) {
    switch (id) {
    case IdSearch:
    case IDOK: // Enter where no button has the focus: the default button
        main_.cmdSearchClick();
        break;
    case IdExit:
        if (code == BN_CLICKED)
            main_.cmdExitClick();
        break;
    case IDCANCEL:
        main_.escapePressed();
        break;
    case IdDrives:
        if (code == CBN_SELCHANGE) {
            drvList->picked();
            main_.drvListChange();
        }
        break;
    case IdDirs:
        if (code == LBN_SELCHANGE)
            dirList->selectionChanged();
        else if (code == LBN_DBLCLK)
            main_.dirListOpen();
        break;
    case IdSpec:
        if (code == EN_CHANGE)
            main_.txtSearchSpecChange();
        break;
    case IdText1:
        if (code == EN_SETFOCUS)
            main_.machineNameInput();
        break;
    }
}

HWND TunerakeWindow::control(Control which) const {
    switch (which) {
    case Control::Search:
        return cmdSearch;
    case Control::Exit:
        return cmdExit;
    case Control::DriveList:
        return drvList->handle();
    case Control::DirList:
        return dirList->handle();
    case Control::MachineName:
        return Text1;
    case Control::Other:
        break;
    }
    return nullptr;
}

HWND TunerakeWindow::textControl(Text which) const {
    switch (which) {
    case Text::FoundCount:
        return Label1;
    case Text::Title:
        return TagDat[0];
    case Text::Artist:
        return TagDat[1];
    case Text::Comment:
        return TagDat[2];
    case Text::MachineName:
        return Text1;
    case Text::Pattern:
        return txtSearchSpec;
    case Text::ExitCaption:
        return cmdExit;
    }
    return nullptr;
}

std::string TunerakeWindow::text(Text which) const {
    return narrowName(windowText(textControl(which)));
}

void TunerakeWindow::setText(Text which, const std::string& text) {
    SetWindowTextW(textControl(which), wideName(text).c_str());
}

void TunerakeWindow::hide(Control which) {
    if (HWND control = this->control(which))
        ShowWindow(control, SW_HIDE);
}

void TunerakeWindow::lock(Control which, bool locked) {
    if (which == Control::MachineName)
        SendMessageW(Text1, EM_SETREADONLY, locked, 0); // failed paths still show there
    else if (HWND control = this->control(which))
        EnableWindow(control, !locked);
}

WindowControls::Control TunerakeWindow::focused() const {
    const HWND has = GetFocus();
    for (Control c : Focusable) {
        if (has && has == control(c))
            return c;
    }
    return Control::Other;
}

void TunerakeWindow::focus(Control which) {
    if (HWND control = this->control(which))
        SendMessageW(window_, WM_NEXTDLGCTL, WPARAM(control), TRUE);
}

void TunerakeWindow::setDrawing(bool on) {
    dirList->setDrawing(on);
    if (on)
        UpdateWindow(window_);
}

void TunerakeWindow::processInput() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(int(message.wParam));
            break;
        }
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void TunerakeWindow::showMessage(const std::string& text) {
    ::showMessage(window_, wideName(text));
}
