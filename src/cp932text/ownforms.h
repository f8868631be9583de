// Text in the forms code page 932 holds. Our MP3 library and the program both write that page
// and must agree character for character, so both take this one table; it is a header alone,
// as the two are separate binaries that share no code at run time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace cp932text {

// The page's own character where JIS-based software (Mac and iTunes-era taggers) writes a twin
// that the page's table lacks; any other character as it is.
constexpr char32_t ownCharacter(char32_t c) {
    switch (c) {
    case 0x301C: // WAVE DASH, 0x8160
        return 0xFF5E;
    case 0x2212: // MINUS SIGN, 0x817C
        return 0xFF0D;
    case 0x2014: // EM DASH, 0x815C
        return 0x2015;
    case 0x2016: // DOUBLE VERTICAL LINE, 0x8161
        return 0x2225;
    case 0x00A2: // CENT SIGN, 0x8191
        return 0xFFE0;
    case 0x00A3: // POUND SIGN, 0x8192
        return 0xFFE1;
    case 0x00AC: // NOT SIGN, 0x81CA
        return 0xFFE2;
    default:
        return c;
    }
}

// The one kana that `kana` and a following voiced or semi-voiced mark make, the mark combining
// (U+3099, U+309A: names from macOS come decomposed) or spacing (U+309B, U+309C); 0 where they
// make none.
constexpr char32_t composedKana(char32_t kana, char32_t mark) {
    const bool semiVoiced = mark == 0x309A || mark == 0x309C;
    if (!semiVoiced && mark != 0x3099 && mark != 0x309B)
        return 0;
    if (!semiVoiced) {
        if (kana >= 0x30EF && kana <= 0x30F2) // ワヰヱヲ
            return kana + 8;
        if (kana == 0x3046 || kana == 0x30A6) // うウ
            return kana + 0x4E;
        if (kana == 0x309D || kana == 0x30FD) // ゝヽ
            return kana + 1;
    }
    // Katakana lie 0x60 above their hiragana.
    const char32_t h = kana >= 0x30A1 && kana <= 0x30F6 ? kana - 0x60 : kana;
    if (h >= 0x306F && h <= 0x307B && (h - 0x306F) % 3 == 0) // は..ほ
        return kana + (semiVoiced ? 2 : 1);
    const bool voicable = (h >= 0x304B && h <= 0x3061 && h % 2 == 1) || // か..ち
                          (h >= 0x3064 && h <= 0x3068 && h % 2 == 0);   // つ..と
    return voicable && !semiVoiced ? kana + 1 : 0;
}

namespace detail {

// The character of the valid UTF-8 sequence at the start of `s` and its length; length 0 where
// there is none.
inline std::pair<char32_t, size_t> decode(std::string_view s) {
    if (s.empty())
        return {0, 0};
    const auto b = static_cast<unsigned char>(s[0]);
    const size_t n = b < 0x80                ? 1
                     : b >= 0xC2 && b < 0xE0 ? 2
                     : b >= 0xE0 && b < 0xF0 ? 3
                     : b >= 0xF0 && b < 0xF5 ? 4
                                             : 0;
    if (n == 0 || n > s.size())
        return {0, 0};
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        const auto t = static_cast<unsigned char>(s[i]);
        if ((t & 0xC0) != 0x80)
            return {0, 0};
        c = c << 6 | (t & 0x3F);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, n};
}

// A character of the Basic Multilingual Plane past ASCII, as every one of the table is.
inline void append(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

} // namespace detail

// UTF-8 text with its kana composed and its JIS twins made the page's own characters, so that
// the page holds what the text's reader means instead of "?". Bytes that are no UTF-8 stay.
inline std::string ownForms(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const auto [c, n] = detail::decode(utf8.substr(at));
        if (c < 0x80) { // ASCII, or a byte that is no UTF-8
            out += utf8[at];
            at += n > 0 ? n : 1;
            continue;
        }
        const auto [mark, markLength] = detail::decode(utf8.substr(at + n));
        if (const char32_t kana = markLength > 0 ? composedKana(c, mark) : 0) {
            detail::append(out, kana);
            at += n + markLength;
            continue;
        }
        const char32_t own = ownCharacter(c);
        if (own == c)
            out.append(utf8.substr(at, n));
        else
            detail::append(out, own);
        at += n;
    }
    return out;
}

} // namespace cp932text
