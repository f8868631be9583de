/*
 * On POSIX, only a leading "/" is a root, always written "/".
 */
#include "folderpath.h"

size_t rootLength(std::string_view path) {
    return path.starts_with('/') ? 1 : 0;
}

std::string cleanRoot(std::string_view) {
    return "/";
}
