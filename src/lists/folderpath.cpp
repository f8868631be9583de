/*
 * Checks and builds the walk's paths on top of the per-platform rootLength and cleanRoot.
 * isCleanAbsolute lets paths that are already clean skip cleanPath, which rebuilds a path from its
 * parts.
 */
#include "folderpath.h"

#include "tags_report/pathseparator.h"

#include <vector>

bool isCleanAbsolute(const std::string& path) {
    const size_t root = rootLength(path);
    if (root == 0 || cleanRoot(std::string_view(path).substr(0, root)) != path.substr(0, root))
        return false;
    const size_t n = path.size();
    if (n > root && isPathSeparator(path[n - 1]))
        return false;
    // Every part after the root: no separator but the system's, no empty part, no "." or "..".
    for (size_t i = root - 1; i + 1 < n; ++i) {
        if (!isPathSeparator(path[i]))
            continue;
        if (path[i] != PathSeparator)
            return false;
        const char next = path[i + 1];
        if (isPathSeparator(next))
            return false;
        if (next == '.') {
            const size_t dots = i + 2 < n && path[i + 2] == '.' ? 2 : 1;
            if (i + 1 + dots == n || isPathSeparator(path[i + 1 + dots]))
                return false; // "/." or "/.."
        }
    }
    return true;
}

std::string cleanPath(const std::string& path) {
    const size_t root = rootLength(path);
    std::vector<std::string> parts;
    size_t at = root;
    while (at <= path.size()) {
        size_t end = at;
        while (end < path.size() && !isPathSeparator(path[end]))
            ++end;
        const std::string part = path.substr(at, end - at);
        // A ".." part drops the part before it. Directly under an absolute root it is dropped, so
        // "/.." gives "/". A relative path keeps its leading ones, as in "../../a".
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (root == 0)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out = root > 0 ? cleanRoot(std::string_view(path).substr(0, root)) : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += PathSeparator;
        out += parts[i];
    }
    // An empty relative result, as from "a/..", becomes ".".
    return out.empty() ? "." : out;
}

std::string childPath(const std::string& folder, const std::string& name) {
    // A root already ends with the separator, so "/" and "song" give "/song" rather than "//song".
    return folder.ends_with(PathSeparator) ? folder + name : folder + PathSeparator + name;
}
