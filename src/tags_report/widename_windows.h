#pragma once

#include <string>
#include <string_view>

// Names between our UTF-8 strings and the system's UTF-16. A UTF-16 unit that pairs with none
// (Windows takes them in names) is held as the three bytes UTF-8 would give it, so every name
// the system lists comes back to the same units; bytes that are no such sequence become U+FFFD.
std::wstring wideName(std::string_view name);
std::string narrowName(std::wstring_view name);
// A path as the system is to be handed it: in UTF-16 and in the long-path form ("\\?\",
// "\\?\UNC\"), whatever its length. A full path whose parts are names as listed keeps them
// as they are (a trailing dot or blank, "con.mp3"); any other is made full from the current
// folder first. The one place the program builds that form.
std::wstring systemPath(std::string_view path);
std::wstring systemPath(std::wstring path);
// `path` made full by the plain form's own rules (a root-relative "\Music" on the current
// drive, "c:Music" in drive c's current folder, "..", "/"); empty where the system cannot.
std::wstring fullPathName(const std::wstring& path);
