/*
 * Gets the current folder as UTF-8, with a lowercase drive letter.
 */
#include "currentfolder.h"

#include "widename_windows.h"

#include <windows.h>

std::string currentFolder() {
    // The first call gives the size including the terminator. A second result of zero, or one not
    // below that size, means failure or that the folder changed between the two calls.
    const DWORD need = GetCurrentDirectoryW(0, nullptr);
    std::wstring path(need, L'\0');
    const DWORD length = need ? GetCurrentDirectoryW(need, path.data()) : 0;
    if (length == 0 || length >= need)
        return {};
    path.resize(length);
    // The drive's letter as the drives are written, "c:\".
    if (path.size() >= 2 && path[1] == L':')
        path[0] = static_cast<wchar_t>(towlower(path[0]));
    return narrowName(path);
}
