#pragma once

#include <windows.h>

// The scale of a window's monitor, and what is measured at it. The per-monitor routines come
// with Windows 10; before it every window has the system's scale.
int windowDpi(HWND window);
// The frame `client` needs for a window of these styles at `dpi`.
void adjustWindowRect(RECT& client, DWORD style, DWORD exStyle, int dpi);
// The system's font of message boxes, as a box at `dpi` shows it.
bool messageFont(LOGFONTW& font, int dpi);
