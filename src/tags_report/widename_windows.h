#pragma once

#include <string>
#include <string_view>

// Names between our UTF-8 strings and the system's UTF-16. A UTF-16 unit that pairs with none
// (Windows takes them in names) is held as the three bytes UTF-8 would give it, so every name
// the system lists comes back to the same units; bytes that are no such sequence become U+FFFD.
std::wstring wideName(std::string_view name);
std::string narrowName(std::wstring_view name);
// A path as the system is to be handed it: in UTF-16, and in the long-path form ("\\?\",
// "\\?\UNC\") where it would reach the system's limit, taken whole from the current folder.
std::wstring systemPath(std::string_view path);
std::wstring systemPath(std::wstring path);
