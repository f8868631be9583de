#include "folderpath.h"

#include <vector>

bool isCleanAbsolute(const std::string& path) {
    const size_t n = path.size();
    if (n == 0 || path[0] != '/' || (n > 1 && path[n - 1] == '/'))
        return false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (path[i] != '/')
            continue;
        const char next = path[i + 1];
        if (next == '/')
            return false;
        if (next == '.') {
            const size_t dots = i + 2 < n && path[i + 2] == '.' ? 2 : 1;
            if (i + 1 + dots == n || path[i + 1 + dots] == '/')
                return false; // "/." or "/.."
        }
    }
    return true;
}

std::string cleanPath(const std::string& path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string childPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}
