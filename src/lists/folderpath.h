#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Paths as the system writes them: "/home/ann" on POSIX, "c:\Music" on Windows.

// The length of the root that begins `path` ("/"; on Windows a drive's "c:\", "C:/" or "c:", a
// network share's "\\server\share\"), 0 for a relative path. One file per platform.
size_t rootLength(std::string_view path);
// A root as cleanPath writes it ("/", "c:\", "\\server\share\").
std::string cleanRoot(std::string_view root);

// Whether an absolute path already reads as cleanPath would write it: the walk's own paths
// always do, and cleaning costs more than looking.
bool isCleanAbsolute(const std::string& path);
// `path` without doubled separators, "." and ".." parts and a separator at its end (a root
// keeps its own), its root and separators written as the system writes them.
std::string cleanPath(const std::string& path);
// `name` in `folder`.
std::string childPath(const std::string& folder, const std::string& name);
