/*
 * Shortens a text that is too wide in its middle, binary-searching how many UTF-16 units can stay
 * around the ellipsis.
 */
#include "elidemiddle.h"

std::wstring elideMiddle(std::wstring_view text, const TextWidth& width, int maxWidth) {
    if (text.empty() || width(text) <= maxWidth)
        return std::wstring(text);
    const auto isHigh = [](wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLow = [](wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    const auto shortened = [&](size_t keep) {
        size_t head = (keep + 1) / 2;
        size_t tail = keep / 2;
        // A character of two units stays whole or goes.
        if (head > 0 && isHigh(text[head - 1]))
            --head;
        // The tail starts at text.size() - tail; a low surrogate there would lose its high half,
        // so that unit is dropped too.
        if (tail > 0 && isLow(text[text.size() - tail]))
            --tail;
        return std::wstring(text.substr(0, head)) + L'…' +
               std::wstring(text.substr(text.size() - tail));
    };
    // The most characters that fit, about as many from either end.
    size_t low = 0;
    // At most size - 1 units can stay, since the whole text was already too wide; low 0 leaves
    // only the ellipsis.
    size_t high = text.size() - 1;
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (width(shortened(middle)) <= maxWidth)
            low = middle;
        else
            high = middle - 1;
    }
    return shortened(low);
}
