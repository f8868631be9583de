#include "programfolder.h"

#include "widename_windows.h"

#include <windows.h>

std::string programFolder() {
    // The name may be past MAX_PATH: the buffer grows until it holds the whole name.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return ".";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos)
        return ".";
    // A drive's root keeps its separator, as "c:\".
    return narrowName(path.substr(0, cut == 2 && path[1] == L':' ? cut + 1 : cut));
}
