#include "nativepath.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace vbmp3 {

namespace {

// The long-path form takes a full path whose parts are not interpreted (no "/", no "..").
std::wstring longPathForm(const wchar_t* path) {
    const DWORD need = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (need == 0)
        return path;
    std::wstring full(need, L'\0');
    const DWORD len = GetFullPathNameW(path, need, full.data(), nullptr);
    if (len == 0 || len >= need)
        return path;
    full.resize(len);
    if (full.compare(0, 2, L"\\\\") == 0) // a network share: \\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace

void NativePath::assign(const char* path, CodePage, TextCodec&) {
    const int n = static_cast<int>(std::strlen(path));
    std::wstring wide(static_cast<size_t>(n), L'\0');
    const int len = n ? MultiByteToWideChar(CP_ACP, 0, path, n, wide.data(), n) : 0;
    wide.resize(len > 0 ? static_cast<size_t>(len) : 0);
    assign(wide.c_str());
}

void NativePath::assign(const wchar_t* path) {
    // A caller that gives the long-path form has built it: its parts are taken as they are, a
    // name with a trailing dot or a device's name too.
    if (std::wcsncmp(path, L"\\\\?\\", 4) == 0 || std::wcslen(path) < MAX_PATH)
        text_.assign(path);
    else
        text_ = longPathForm(path);
}

} // namespace vbmp3
