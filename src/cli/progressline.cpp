/*
 * Measures how many terminal columns UTF-8 text takes, and builds a search's progress line that
 * fits a given width. Text is decoded into wide characters (UTF-16 pairs where wchar_t has 16
 * bits). Each character counts 0, 1 or 2 columns, judged by the combining set and the sorted
 * wide-range table. The folder is cut in its middle by elideMiddle, which is given wideColumns as
 * its measure, and is then turned back into UTF-8. A compile-time check keeps the table in order.
 */
#include "progressline.h"

#include "main_window/elidemiddle.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/utf8.h"

#include <cmath>
#include <iterator>

namespace {

// An inclusive span of code points, from first through last.
struct Range {
    char32_t first;
    char32_t last;
};

// What terminals draw two columns wide: the East Asian wide and full-width characters, and the
// emoji shown as pictures by default (music folders carry ✨ and ⭐ as often as kanji).
constexpr Range WideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6B},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1AFF0, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
};

// True when every range starts after the previous one ends, so the table is sorted and no two
// ranges overlap. Touching ranges such as 0x33FF and 0x3400 pass.
constexpr bool inOrder() {
    for (size_t i = 1; i < std::size(WideRanges); ++i) {
        if (WideRanges[i].first <= WideRanges[i - 1].last)
            return false;
    }
    return true;
}
static_assert(inOrder()); // isWide stops at the first range past the character

// A linear scan that relies on the order. Once a range starts above c, no later range can hold it.
// Example: 0x2600 passes {0x25FD, 0x25FE}, then lies below 0x2614, so it is not wide.
bool isWide(char32_t c) {
    for (const Range& range : WideRanges) {
        if (c < range.first)
            return false;
        if (c <= range.last)
            return true;
    }
    return false;
}

// Combining diacritics U+0300-036F, the kana voicing marks U+3099 and U+309A, U+200B and the
// variation selectors U+FE00-FE0F take no column of their own.
bool isCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || c == 0x3099 || c == 0x309A || c == 0x200B ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

// Combining is tested first because U+3099 and U+309A also lie in the wide range 0x3041-0x33FF and
// would otherwise count as 2.
int columnsOf(char32_t c) {
    return isCombining(c) ? 0 : isWide(c) ? 2 : 1;
}

// The text's characters, for the elision that counts in characters; on Windows as UTF-16.
std::wstring wideText(std::string_view text) {
    std::wstring wide;
    while (!text.empty()) {
        // A byte that starts no valid sequence becomes U+FFFD and is dropped alone. The loop
        // therefore always advances, and each such byte counts one column.
        const int n = utf8::validSequence(text);
        const char32_t c = n > 0 ? utf8::decode(text.substr(0, size_t(n))) : U'\uFFFD';
        text.remove_prefix(n > 0 ? size_t(n) : 1);
        // Example of the pair for U+1F600: 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 & 0x3FF
        // is 0x200, giving 0xDE00.
        if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
            wide += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            wide += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += wchar_t(c);
        }
    }
    return wide;
}

// Takes one character off the front and joins a high surrogate with a low one that follows it; a
// surrogate with no partner is returned as it is. Precondition: text is not empty.
char32_t next(std::wstring_view& text) {
    char32_t c = char32_t(text.front());
    text.remove_prefix(1);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && !text.empty() &&
        text.front() >= 0xDC00 && text.front() <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text.front()) - 0xDC00);
        text.remove_prefix(1);
    }
    return c;
}

// Turns the elided wide text back into UTF-8, one character at a time as next() joins them.
std::string utf8Text(std::wstring_view wide) {
    std::string text;
    while (!wide.empty())
        utf8::append(text, next(wide));
    return text;
}

// This measure is passed to elideMiddle, so the folder is cut by columns rather than by units.
int wideColumns(std::wstring_view wide) {
    int columns = 0;
    while (!wide.empty())
        columns += columnsOf(next(wide));
    return columns;
}

} // namespace

// Measured the same way as the folder's elision, so the counts and the folder add up in one unit.
int terminalColumns(std::string_view text) {
    return wideColumns(wideText(text));
}

std::string progressLine(int32_t found, double filesPerSecond, std::string_view folder,
                         int columns) {
    const std::string count = std::to_string(found) + localized(" 個発見", " found");
    const std::string rate =
        std::to_string(std::lround(filesPerSecond)) + localized(" 個/秒", "/s");
    const std::string line = count + "  " + rate + "  ";
    // One column is left free so the line never fills the last one. Example: with 80 columns and
    // counts of 20 columns, room is 80 - 1 - 20 = 59 for the folder.
    const int room = columns - 1 - terminalColumns(line);
    // Room of zero or less leaves no space for any part of the folder.
    if (room > 0)
        return line + utf8Text(elideMiddle(wideText(folder), wideColumns, room));
    // A terminal too narrow for the counts: whole parts only, a number cut short would lie.
    for (const std::string& shorter : {line, count + "  " + rate, count})
        if (terminalColumns(shorter) < columns)
            return shorter;
    // Not even the count fits in fewer than `columns` columns.
    return {};
}
