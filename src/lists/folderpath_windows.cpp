#include "folderpath.h"

#include "tags_report/pathseparator.h"

namespace {
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

size_t rootLength(std::string_view path) {
    if (path.size() < 2 || !isLetter(path[0]) || path[1] != ':')
        return 0;
    // "c:" alone is taken as the drive's root; "c:music" is relative to a folder of the drive
    // the lists do not know, and so no root.
    if (path.size() == 2)
        return 2;
    return isPathSeparator(path[2]) ? 3 : 0;
}

std::string cleanRoot(std::string_view root) {
    // Drives are written with small letters, as the drive selector shows them.
    const char letter = root[0] >= 'A' && root[0] <= 'Z' ? char(root[0] + ('a' - 'A')) : root[0];
    return std::string{letter, ':', PathSeparator};
}
