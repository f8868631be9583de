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

// The UTF-8 of `c`.
inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    constexpr unsigned char lead[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(lead[tail] | c >> (6 * tail));
    for (int i = tail - 1; i >= 0; --i)
        out += static_cast<char>(0x80 | (c >> (6 * i) & 0x3F));
}

} // namespace detail

// The character that starts `utf8` as the page holds it, and how many bytes of `utf8` it takes
// (a kana and its mark make one); length 0 where no UTF-8 character starts it.
inline std::pair<char32_t, size_t> ownCharacterAt(std::string_view utf8) {
    const auto [c, n] = detail::decode(utf8);
    if (c < 0x80)
        return {c, n};
    const auto [mark, markLength] = detail::decode(utf8.substr(n));
    if (const char32_t kana = markLength > 0 ? composedKana(c, mark) : 0)
        return {kana, n + markLength};
    return {ownCharacter(c), n};
}

// UTF-8 text with its kana composed and its JIS twins made the page's own characters, so that
// the page holds what the text's reader means instead of "?". Bytes that are no UTF-8 stay.
inline std::string ownForms(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const auto [c, n] = ownCharacterAt(utf8.substr(at));
        if (n == 0) {
            out += utf8[at++];
            continue;
        }
        detail::append(out, c);
        at += n;
    }
    return out;
}

} // namespace cp932text
