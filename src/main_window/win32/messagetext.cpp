/*
 * Fits a message to a box of a given width in two passes. First elidePaths shortens the folders of
 * each full path quoted in 「」, then wrap breaks the result into lines. Both passes measure through
 * the caller's width function. The binary search in fitting assumes that a longer prefix is never
 * narrower than a shorter one.
 */
#include "messagetext.h"

#include <algorithm>

namespace {

// A path on a drive letter followed by a colon and backslash, or one that starts with two
// backslashes.
bool isFullPath(std::wstring_view text) {
    return (text.size() > 2 && text[1] == L':' && text[2] == L'\\') || text.starts_with(L"\\\\");
}

std::wstring elidePaths(std::wstring_view text, const TextWidth& width, int lineWidth) {
    std::wstring result;
    size_t done = 0;
    for (size_t open = text.find(L'「'); open != std::wstring_view::npos;
         open = text.find(L'「', done)) {
        const size_t close = text.find(L'」', open);
        // An opening mark with no closing one ends the search, and everything from there on is
        // copied unchanged after the loop.
        if (close == std::wstring_view::npos)
            break;
        const std::wstring_view path = text.substr(open + 1, close - open - 1);
        result.append(text.substr(done, open + 1 - done));
        // done stops on the closing mark itself, so the next copy, which starts at done, begins
        // with that mark.
        done = close;
        const size_t nameStart = path.rfind(L'\\');
        if (!isFullPath(path) || nameStart == 0) {
            result.append(path);
            continue;
        }
        // The folders in two lines at most, the file's own name whole.
        result += elideMiddle(path.substr(0, nameStart), width, 2 * lineWidth);
        result.append(path.substr(nameStart));
    }
    result.append(text.substr(done));
    return result;
}

// How many of the first characters of `text` fit into `lineWidth`.
size_t fitting(std::wstring_view text, const TextWidth& width, int lineWidth) {
    size_t low = 0;
    size_t high = text.size();
    while (low < high) {
        // Rounding up lets low advance. If 7 of 10 characters fit, middle runs 5, 8, 6, 7 and low
        // ends at 7.
        const size_t middle = (low + high + 1) / 2;
        if (width(text.substr(0, middle)) <= lineWidth)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

std::wstring wrap(std::wstring_view text, const TextWidth& width, int lineWidth) {
    std::wstring lines;
    bool first = true;
    // Using <= makes a text that ends in a newline, or an empty text, end with one empty line;
    // empty lines in between are kept too.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring_view rest = text.substr(start, end - start);
        do {
            // Each line takes at least one character, so a character wider than the box still
            // moves the loop on.
            size_t take = std::max<size_t>(1, fitting(rest, width, lineWidth));
            if (take < rest.size()) {
                // Back to the last blank, where the line has one.
                const size_t blank = rest.substr(0, take + 1).rfind(L' ');
                if (blank != std::wstring_view::npos && blank > 0)
                    take = blank;
            }
            std::wstring_view line = rest.substr(0, std::min(take, rest.size()));
            while (line.ends_with(L' '))
                line.remove_suffix(1);
            if (!first)
                lines += L'\n';
            first = false;
            lines.append(line);
            rest.remove_prefix(std::min(rest.size(), take));
            while (rest.starts_with(L' '))
                rest.remove_prefix(1);
        } while (!rest.empty());
        start = end + 1;
    }
    return lines;
}

} // namespace

std::wstring fitMessage(std::wstring_view text, const TextWidth& width, int lineWidth) {
    return wrap(elidePaths(text, width, lineWidth), width, lineWidth);
}
