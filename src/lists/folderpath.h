#pragma once

#include <string>

// Whether an absolute path already reads as cleanPath would write it: the walk's own paths
// always do, and cleaning costs more than looking.
bool isCleanAbsolute(const std::string& path);
// `path` without "//", "." and ".." parts and without a slash at its end ("/" stays).
std::string cleanPath(const std::string& path);
// `name` in `folder`.
std::string childPath(const std::string& folder, const std::string& name);
