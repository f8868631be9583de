#pragma once

#include <windows.h>

#include <string_view>

// The program's message box: OK only, titled "Tunerake", its text fitted to the box.
void showMessage(HWND owner, std::wstring_view text);
