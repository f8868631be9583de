/*
 * Reads the /proc/self/exe link and keeps the text before its last slash.
 */
#include "programfolder.h"

#include <climits>

#include <unistd.h>

std::string programFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // A program in the root keeps "/", not an empty name.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
