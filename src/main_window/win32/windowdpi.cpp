/*
 * Gives the scale a window is drawn at, the outer frame a client area needs, and the message-box
 * font at a given scale. It prefers per-monitor user32 routines found at run time, and falls back
 * to the system-wide scale when they are missing.
 */
#include "windowdpi.h"

namespace {

// Looked up at run time, so that the program still starts on systems without them.
template <typename Function> Function systemRoutine(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace

int windowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once, on the first call. If the routine is absent, or it returns a zero scale, the
    // screen's scale is used instead.
    static const auto getDpiForWindow = systemRoutine<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        if (const UINT dpi = getDpiForWindow(window))
            return int(dpi);
    }
    return systemDpi();
}

void adjustWindowRect(RECT& client, DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    // Without this routine, the frame is measured at the system's scale, whatever `dpi` is.
    static const auto adjustForDpi = systemRoutine<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    if (adjustForDpi)
        adjustForDpi(&client, style, FALSE, exStyle, UINT(dpi));
    else
        AdjustWindowRectEx(&client, style, FALSE, exStyle);
}

bool messageFont(LOGFONTW& font, int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = systemRoutine<ForDpiFn>("SystemParametersInfoForDpi");
    if (forDpi) {
        if (!forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, UINT(dpi)))
            return false;
        font = metrics.lfMessageFont;
        return true;
    }
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return false;
    // The system's metrics are at its own scale.
    font = metrics.lfMessageFont;
    // Rescales the height from the system's scale to `dpi`: for example, -12 at 96 becomes -18 at
    // 144.
    font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi());
    return true;
}
