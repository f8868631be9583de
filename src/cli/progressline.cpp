#include "progressline.h"

#include "main_window/elidemiddle.h"
#include "tags_report/utf8.h"

#include <cmath>

namespace {

// The East Asian wide and full-width ranges that terminals draw two columns wide.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || c == 0x3099 || c == 0x309A || c == 0x200B ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

int columnsOf(char32_t c) {
    return isCombining(c) ? 0 : isWide(c) ? 2 : 1;
}

// The text's characters, for the elision that counts in characters; on Windows as UTF-16.
std::wstring wideText(std::string_view text) {
    std::wstring wide;
    while (!text.empty()) {
        const int n = utf8::validSequence(text);
        const char32_t c = n > 0 ? utf8::decode(text.substr(0, size_t(n))) : U'\uFFFD';
        text.remove_prefix(n > 0 ? size_t(n) : 1);
        if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
            wide += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            wide += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += wchar_t(c);
        }
    }
    return wide;
}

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

std::string utf8Text(std::wstring_view wide) {
    std::string text;
    while (!wide.empty())
        utf8::append(text, next(wide));
    return text;
}

int wideColumns(std::wstring_view wide) {
    int columns = 0;
    while (!wide.empty())
        columns += columnsOf(next(wide));
    return columns;
}

} // namespace

int terminalColumns(std::string_view text) {
    return wideColumns(wideText(text));
}

std::string progressLine(int32_t found, double filesPerSecond, std::string_view folder,
                         int columns) {
    const std::string count = std::to_string(found) + " 個発見";
    const std::string rate = std::to_string(std::lround(filesPerSecond)) + " 個/秒";
    const std::string line = count + "  " + rate + "  ";
    const int room = columns - 1 - terminalColumns(line);
    if (room > 0)
        return line + utf8Text(elideMiddle(wideText(folder), wideColumns, room));
    // A terminal too narrow for the counts: whole parts only, a number cut short would lie.
    for (const std::string& shorter : {line, count + "  " + rate, count})
        if (terminalColumns(shorter) < columns)
            return shorter;
    return {};
}
