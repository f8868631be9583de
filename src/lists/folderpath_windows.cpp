#include "folderpath.h"

#include "tags_report/pathseparator.h"

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of a network share's root, "\\server\share\" or "\\server\share"; 0 where the
// path starts with none. "\\?\" and "\\.\" are no servers: the command line takes those forms
// apart before the lists see them.
size_t shareRootLength(std::string_view path) {
    if (path.size() < 5 || !isPathSeparator(path[0]) || !isPathSeparator(path[1]))
        return 0;
    size_t at = 2;
    const auto part = [&] {
        const size_t start = at;
        while (at < path.size() && !isPathSeparator(path[at]))
            ++at;
        return path.substr(start, at - start);
    };
    const std::string_view server = part();
    if (server.empty() || server == "?" || server == "." || at == path.size())
        return 0;
    ++at;
    if (part().empty())
        return 0;
    return at < path.size() ? at + 1 : at;
}

} // namespace

size_t rootLength(std::string_view path) {
    if (const size_t share = shareRootLength(path); share > 0)
        return share;
    if (path.size() < 2 || !isLetter(path[0]) || path[1] != ':')
        return 0;
    // "c:" alone is taken as the drive's root; "c:music" is relative to a folder of the drive
    // the lists do not know, and so no root.
    if (path.size() == 2)
        return 2;
    return isPathSeparator(path[2]) ? 3 : 0;
}

std::string cleanRoot(std::string_view root) {
    if (shareRootLength(root) > 0) {
        // Server and share as written, parted as the system parts them.
        std::string share(root);
        for (char& c : share) {
            if (isPathSeparator(c))
                c = PathSeparator;
        }
        return share.ends_with(PathSeparator) ? share : share + PathSeparator;
    }
    // Drives are written with small letters, as the drive selector shows them.
    const char letter = root[0] >= 'A' && root[0] <= 'Z' ? char(root[0] + ('a' - 'A')) : root[0];
    return std::string{letter, ':', PathSeparator};
}
