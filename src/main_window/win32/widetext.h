#pragma once

#include <string>
#include <string_view>

// The window's texts between our UTF-8 and the UTF-16 of the Win32 controls.
std::wstring wideText(std::string_view text);
std::string utf8Text(std::wstring_view text);
