/*
 * Converts between code page 932 and UTF-8 by way of UTF-16 with the Windows API, refusing invalid
 * or unmappable input rather than substituting for it.
 */
#include "cp932.h"

#include <windows.h>

namespace vbmp3 {

namespace {

constexpr UINT kCp932 = 932;

} // namespace

// Windows converts without state.
Cp932::~Cp932() = default;

bool Cp932::toUtf8(const char* p, size_t n, std::string& out) {
    out.clear();
    // Empty input succeeds with empty output, because the API fails on a zero length.
    if (n == 0)
        return true;
    const int len = static_cast<int>(n);
    std::wstring wide(n, L'\0');
    // CP932 never yields more UTF-16 units than it has bytes, so n units are enough.
    const int wn = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, p, len, wide.data(), len);
    if (wn <= 0)
        return false;
    // Each UTF-16 unit takes at most three UTF-8 bytes, and a pair takes four.
    out.resize(static_cast<size_t>(wn) * 3);
    const int un = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, out.data(),
                                       static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(un > 0 ? static_cast<size_t>(un) : 0);
    return un > 0;
}

size_t Cp932::fromUtf8(const char* p, size_t n, char* out, size_t cap) {
    // Room for one character, even as a surrogate pair; input that needs more units fails.
    wchar_t wide[2];
    const int wn =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p, static_cast<int>(n), wide, 2);
    if (wn <= 0)
        return 0;
    // No best fit: a character the code page cannot hold is refused, not replaced by a likeness.
    BOOL usedDefault = FALSE;
    const int len = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide, wn, out,
                                        static_cast<int>(cap), nullptr, &usedDefault);
    // A cap too small for the bytes makes the call fail, giving 0.
    return len > 0 && !usedDefault ? static_cast<size_t>(len) : 0;
}

} // namespace vbmp3
