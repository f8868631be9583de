/*
 * Builds the program's Win32 window from the form description and serves as the WindowControls
 * through which TunerakeMain works. The constructor registers a window of the dialog class,
 * creates the controls in the form's order, lays them out at the window's dpi and sizes the frame
 * around the client area; only then does main_ load. windowProc finds the object through the
 * pointer stored at WM_NCCREATE. handle paints the grey, draws the folder list and turns
 * WM_COMMAND into main_'s handlers. run and processInput both pass messages through the dialog
 * manager, and processInput drains the queue without waiting.
 */
#include "tunerakewindow.h"

#include "accessiblename.h"
#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "messagebox.h"
#include "tags_report/widename_windows.h"
#include "windowdpi.h"

#include <commctrl.h>

#include <optional>

namespace {

const wchar_t WindowClass[] = L"TunerakeMain";

// The controls' ids follow the form's.
constexpr int FirstId = 100;

int controlId(form::Id id) {
    return FirstId + int(form::index(id));
}

// Any other number is no control of the form.
std::optional<form::Id> formId(int controlId) {
    // Ids below 100, or at or past 100 plus the number of form controls, give no form id.
    const int index = controlId - FirstId;
    if (index < 0 || size_t(index) >= form::Controls.size())
        return std::nullopt;
    return form::Id(index);
}

COLORREF colour(const form::Rgb& rgb) {
    return RGB(rgb.red, rgb.green, rgb.blue);
}

// A drop-down list's height is that of its list when dropped; the closed box takes the font's.
constexpr int DroppedListTwips = 2000;

std::wstring windowText(HWND control) {
    // One more character makes room for the terminator. The resize then keeps only what
    // GetWindowTextW actually copied, which may be less than the length reported.
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

struct ControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
};

// Only the form's default button gets the default push style.
ControlClass controlClass(const form::Control& c) {
    switch (c.kind) {
    case form::Kind::Label:
        return {WC_STATICW, SS_NOPREFIX | SS_LEFTNOWORDWRAP, 0}; // text as it is, cut off
    case form::Kind::TextBox:
        return {WC_EDITW, ES_AUTOHSCROLL | WS_BORDER, WS_EX_CLIENTEDGE};
    case form::Kind::Button:
        return {
            WC_BUTTONW,
            DWORD(c.control == form::TheWindow.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
            0};
    case form::Kind::DriveList:
        return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 0};
    case form::Kind::DirList:
        // The folder list keeps its strings so that DirListBox::draw can read them back, and it is
        // not sorted so rows stay in chain order. Its exact laid-out height is kept because
        // integral height is off.
        return {WC_LISTBOXW,
                LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                    WS_VSCROLL | WS_BORDER,
                0};
    case form::Kind::FileList:
        // The file list is left to the box to sort.
        return {WC_LISTBOXW, LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL, 0};
    }
    // A kind outside the switch gets a plain static control.
    return {WC_STATICW, 0, 0};
}

} // namespace

TunerakeWindow::TunerakeWindow(const std::vector<std::string>& driveRoots)
    : main_(*this, driveRoots) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Both brushes belong to this object and are deleted in the destructor; grey_ also paints the
    // class background.
    grey_ = CreateSolidBrush(colour(form::TheWindow.background));
    buttonGrey_ = CreateSolidBrush(colour(form::TheWindow.buttonBackground));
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
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, WindowClass,
                              wideName(form::TheWindow.caption).c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                              0, 0, nullptr, nullptr, instance, this);
    // Controls must exist before layout: layOutControls reaches them through item() and reaches
    // the folder list through dirList, which createControls makes.
    createControls();
    const int dpi = windowDpi(window_);
    layOutControls(dpi);
    placeWindow(dpi);
    SendMessageW(window_, DM_SETDEFID,
                 WPARAM(controlId(*form::find(form::TheWindow.defaultButton))), 0);
    // load runs last, once every control stands, is laid out and the default button is set.
    main_.load();
}

TunerakeWindow::~TunerakeWindow() {
    // The window and its controls go before the font they use is deleted.
    if (window_)
        DestroyWindow(window_);
    if (font_)
        DeleteObject(font_);
    DeleteObject(grey_);
    DeleteObject(buttonGrey_);
}

HWND TunerakeWindow::item(form::Id id) const {
    return built_[form::index(id)];
}

void TunerakeWindow::createControl(const form::Control& c) {
    const ControlClass made = controlClass(c);
    // Controls start with no size and are placed by layOutControls. Only controls that take focus
    // get a tab stop. The form id travels as the child id, so WM_COMMAND carries it back to
    // command.
    const DWORD style =
        WS_CHILD | made.style | (c.shown ? WS_VISIBLE : 0) | (form::takesFocus(c) ? WS_TABSTOP : 0);
    HWND control = CreateWindowExW(made.exStyle, made.name, wideName(c.caption).c_str(), style, 0,
                                   0, 0, 0, window_, HMENU(INT_PTR(controlId(c.id))),
                                   GetModuleHandleW(nullptr), nullptr);
    built_[form::index(c.id)] = control;
    if (!c.accessibleName.empty())
        setAccessibleName(control, wideName(c.accessibleName).c_str());
}

void TunerakeWindow::createControls() {
    // Creation order is the order Tab moves in; a label comes right before the control it
    // names, as a screen reader takes the name from the label before a control.
    for (const form::Control& c : form::Controls) {
        // Labels that name another control are skipped here and created just before that control.
        if (c.names)
            continue;
        for (const form::Control& label : form::Controls) {
            if (label.names == c.id)
                createControl(label);
        }
        createControl(c);
    }
    // These wrappers hook the lists' callbacks, so they are made after the controls exist and
    // before load.
    drvList = std::make_unique<DriveCombo>(main_.driveList(), item(form::Id::DriveList));
    dirList = std::make_unique<DirListBox>(main_.folderList(), item(form::Id::DirList));
    SetFocus(item(*form::find(form::TheWindow.defaultButton)));
}

void TunerakeWindow::layOutControls(int dpi) {
    // The window's font: where it is missing, the system puts a Japanese font of its own in
    // its place, asked for by the character set. The controls take the new font before the
    // old one goes.
    const form::Font& shared = form::TheWindow.font;
    // A negative height asks for the character height in pixels. For example, 8 points at 96 dpi
    // gives -MulDiv(8, 96, 72) = -11.
    HFONT font = CreateFontW(
        -MulDiv(shared.points, dpi, 72), 0, 0, 0, shared.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
        FALSE, BYTE(shared.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
        DEFAULT_PITCH | FF_DONTCARE, wideName(shared.face).c_str());
    const form::Layout layout = form::layOut(dpi);
    for (const form::Control& c : form::Controls) {
        HWND control = item(c.id);
        // The fonts are changed without redrawing, and the single invalidation at the end repaints
        // the whole window.
        SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
        const form::Pixels& place = layout.controls[form::index(c.id)];
        const int height =
            c.kind == form::Kind::DriveList ? form::toPixels(DroppedListTwips, dpi) : place.height;
        SetWindowPos(control, nullptr, place.left, place.top, place.width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Runs both at creation and on each dpi change; the previous font is freed only after every
    // control has been given the new one.
    if (font_)
        DeleteObject(font_);
    font_ = font;
    // A fixed owner-drawn list box asks for its row height only once, when it is created, so a dpi
    // change has to set the height here.
    SendMessageW(dirList->handle(), LB_SETITEMHEIGHT, 0, DirListBox::rowHeight(dpi));
    InvalidateRect(window_, nullptr, TRUE);
}

void TunerakeWindow::placeWindow(int dpi) {
    const form::Pixels client = form::layOut(dpi).clientArea;
    RECT frame{client.left, client.top, client.left + client.width, client.top + client.height};
    adjustWindowRect(frame, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)),
                     DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi);
    SetWindowPos(window_, nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TunerakeWindow::run() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on failure, and either ends the loop. The exit
    // status is the code that was posted with WM_QUIT.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog manager handles Tab, Enter and Escape before a message is dispatched.
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return int(message.wParam);
}

LRESULT CALLBACK TunerakeWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    // Messages sent before WM_NCCREATE find no stored pointer and go to DefDlgProcW.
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
        const std::optional<form::Id> id = formId(GetDlgCtrlID(HWND(lParam)));
        // Read-only and disabled edit boxes also send this message, so the text box falls through
        // to the default colours.
        if (id && form::control(*id).kind == form::Kind::TextBox)
            break;
        HDC dc = HDC(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, colour(form::TheWindow.background));
        return LRESULT(grey_);
    }
    case WM_CTLCOLORBTN:
        return LRESULT(buttonGrey_);
    case WM_CTLCOLORDLG: // the dialog manager paints the window's ground with this
        return LRESULT(grey_);
    case WM_MEASUREITEM: {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // While the list box is being created, dirList does not exist yet; the row height then
        // comes from LB_SETITEMHEIGHT in layOutControls.
        if (formId(int(item.CtlID)) == form::Id::DirList && dirList) {
            dirList->measure(item, windowDpi(window_));
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (formId(int(item.CtlID)) == form::Id::DirList && dirList) {
            dirList->draw(item, windowDpi(window_));
            return TRUE;
        }
        break;
    }
    case WM_DPICHANGED: {
        // Where the system puts the window on the monitor it moved to: the window stays
        // there, only its controls are laid out again.
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // The low word carries the new dpi.
        layOutControls(LOWORD(wParam));
        return 0;
    }
    case WM_CLOSE:
        // The message is not passed on, so closing does not destroy the window here; unload
        // decides what happens next.
        main_.unload();
        return 0;
    case WM_DESTROY:
        // This ends run's loop with exit status 0.
        PostQuitMessage(0);
        return 0;
    }
    return DefDlgProcW(window_, message, wParam, lParam);
}

void TunerakeWindow::command(int id, int code) {
    switch (id) {
    // IDOK and IDCANCEL lie below the form's ids, so they are handled before the lookup.
    case IDOK: // Enter where no button has the focus: the default button
        main_.cmdSearchClick();
        return;
    case IDCANCEL:
        main_.escapePressed();
        return;
    }
    const std::optional<form::Id> control = formId(id);
    if (!control)
        return;
    switch (*control) {
    // Search reacts to any notification code, while Exit reacts only to a click.
    case form::Id::Search:
        main_.cmdSearchClick();
        break;
    case form::Id::Exit:
        if (code == BN_CLICKED)
            main_.cmdExitClick();
        break;
    case form::Id::DriveList:
        if (code == CBN_SELCHANGE) {
            // The pick goes into the DriveList before drvListChange runs, so the handler sees the
            // new drive.
            drvList->picked();
            main_.drvListChange();
        }
        break;
    case form::Id::DirList:
        if (code == LBN_SELCHANGE)
            dirList->selectionChanged();
        else if (code == LBN_DBLCLK)
            main_.dirListOpen();
        break;
    case form::Id::Pattern:
        if (code == EN_CHANGE)
            main_.txtSearchSpecChange();
        break;
    case form::Id::MachineName:
        if (code == EN_SETFOCUS)
            main_.machineNameInput();
        break;
    default:
        break;
    }
}

HWND TunerakeWindow::control(Control which) const {
    const std::optional<form::Id> id = form::find(which);
    // A Control with no form control, such as Other, gives nullptr, which hide and focus pass
    // over.
    return id ? item(*id) : nullptr;
}

HWND TunerakeWindow::textControl(Text which) const {
    // Every Text must have a control in the form, since the lookup's result is used unchecked.
    return item(*form::find(which));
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
        SendMessageW(control(which), EM_SETREADONLY, locked, 0); // failed paths still show there
    else if (HWND control = this->control(which))
        EnableWindow(control, !locked);
}

WindowControls::Control TunerakeWindow::focused() const {
    const HWND has = GetFocus();
    // The check on has keeps a missing control's nullptr from matching when no window has the
    // focus.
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
    // Turning drawing back on refills a stale folder list first, then paints the invalid parts at
    // once.
    dirList->setDrawing(on);
    if (on)
        UpdateWindow(window_);
}

void TunerakeWindow::processInput() {
    MSG message;
    // Takes every waiting message without blocking.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // WM_QUIT is posted again so that run's loop still sees it and ends with the same
            // code; the messages after it wait.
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
