// Whether 8-bit text is Shift-JIS. The program asks the same question of file names that are
// not UTF-8 as our MP3 library asks of tags, and must answer it the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cp932text {

// True when the bytes are valid CP932 outside the user-defined area and show Japanese: a
// double-byte character led by 0x81-0x9F (control codes in ISO-8859-1), or, as the only high
// bytes, two or more half-width katakana in a row.
inline bool looksShiftJis(const uint8_t* p, size_t n) {
    bool japaneseDouble = false;
    bool otherDouble = false;
    int kanaRun = 0;
    int longestKanaRun = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        if (b < 0x80) {
            kanaRun = 0;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            if (++kanaRun > longestKanaRun)
                longestKanaRun = kanaRun;
            continue;
        }
        kanaRun = 0;
        bool lead =
            (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF) || (b >= 0xFA && b <= 0xFC);
        if (!lead || i + 1 >= n)
            return false; // 0x80, 0xA0, user-defined 0xF0-0xF9, 0xFD-0xFF, or a cut-off lead
        uint8_t t = p[i + 1];
        if (t < 0x40 || t == 0x7F || t > 0xFC)
            return false;
        if (b <= 0x9F)
            japaneseDouble = true;
        else
            otherDouble = true;
        ++i;
    }
    return japaneseDouble || (!otherDouble && longestKanaRun >= 2);
}

} // namespace cp932text
