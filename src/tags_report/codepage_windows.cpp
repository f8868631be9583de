/*
 * Converts between UTF-8 and a Windows code page by way of UTF-16, with the page number as the
 * only handle and the system page taken from GetACP. Encoding writes "?" for characters the page
 * lacks, with no best fit. Decoding first tries the whole input strictly, then falls back to one
 * character at a time.
 */
#include "codepageconverters.h"

#include "utf8.h"
#include "widename_windows.h"

#include <windows.h>

struct CodePage::Converters::Handles {
    UINT page;
};

CodePage CodePage::system() {
    return CodePage(static_cast<int>(GetACP()));
}

CodePage::Converters::Converters(int number)
    : handles_(std::make_unique<Handles>(Handles{static_cast<UINT>(number)})) {}

CodePage::Converters::~Converters() = default;

std::string CodePage::Converters::fromUtf8(std::string_view text) {
    const std::wstring wide = wideName(text);
    if (wide.empty())
        return {};
    // No best fit: a character the page cannot hold is "?", as it is on Linux, not a likeness.
    const int units = static_cast<int>(wide.size());
    // The room given is two bytes per UTF-16 unit. A failed call returns 0, which leaves the
    // result empty.
    std::string out(wide.size() * 2, '\0');
    const int n = WideCharToMultiByte(handles_->page, WC_NO_BEST_FIT_CHARS, wide.data(), units,
                                      out.data(), static_cast<int>(out.size()), "?", nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string CodePage::Converters::toUtf8(std::string_view bytes) {
    const UINT page = handles_->page;
    const auto convert = [page](std::string_view part, std::wstring& wide) {
        // The room given is one UTF-16 unit per input byte. MB_ERR_INVALID_CHARS makes any invalid
        // byte fail the whole part with n of 0.
        wide.resize(part.size());
        const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, part.data(),
                                          static_cast<int>(part.size()), wide.data(),
                                          static_cast<int>(wide.size()));
        wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return n > 0;
    };
    std::wstring wide;
    if (bytes.empty() || convert(bytes, wide))
        return narrowName(wide);
    // Character by character, each one that is none becoming U+FFFD.
    std::string out;
    std::wstring one;
    for (size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<BYTE>(bytes[at]);
        // A lead byte takes its trail byte with it. A lead byte at the very end is tried alone.
        // When a pair fails, the loop moves on by one byte only, so the trail byte is tried again
        // by itself.
        const size_t n = IsDBCSLeadByteEx(page, lead) && at + 1 < bytes.size() ? 2 : 1;
        if (convert(bytes.substr(at, n), one)) {
            out += narrowName(one);
            at += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return out;
}
