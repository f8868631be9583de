#pragma once

#include <windows.h>

// Gives a control without a label of its own the name a screen reader reads for it. Where the
// system offers no way to, the control keeps the name it has.
void setAccessibleName(HWND control, const wchar_t* name);
