#include "messagebox.h"

#include "messagetext.h"
#include "windowdpi.h"

#include <string>

namespace {

// The width the text is wrapped to, at 96 dpi: well inside the screen, as the box is.
constexpr int WrapWidth = 500;

// The system's message font at the owner's scale, where the box shows, on a screen context.
class MessageFont {
public:
    explicit MessageFont(HWND owner) : owner_(owner), dc_(GetDC(owner)), dpi_(windowDpi(owner)) {
        LOGFONTW font{};
        if (messageFont(font, dpi_))
            font_ = CreateFontIndirectW(&font);
        if (font_)
            old_ = SelectObject(dc_, font_);
    }
    ~MessageFont() {
        if (font_) {
            SelectObject(dc_, old_);
            DeleteObject(font_);
        }
        ReleaseDC(owner_, dc_);
    }
    MessageFont(const MessageFont&) = delete;
    MessageFont& operator=(const MessageFont&) = delete;

    int width(std::wstring_view text) const {
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.data(), int(text.size()), &size);
        return size.cx;
    }
    int dpi() const { return dpi_; }

private:
    HWND owner_;
    HDC dc_;
    int dpi_;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

} // namespace

void showMessage(HWND owner, std::wstring_view text) {
    std::wstring shown;
    {
        const MessageFont font(owner);
        shown = fitMessage(
            text, [&font](std::wstring_view part) { return font.width(part); },
            MulDiv(WrapWidth, font.dpi(), 96));
    }
    MessageBoxW(owner, shown.c_str(), L"Tunerake", MB_OK);
}
