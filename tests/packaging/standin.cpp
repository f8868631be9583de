// Stands in for the program in the packaging test: built with the program's resources, it writes
// what Windows made of them to the file named by TUNERAKE_STANDIN_REPORT, one fact a line, and
// ends.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring iconSizes() {
    const HMODULE self = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)); // group
    if (!found)
        return L"none";
    // The group's header: reserved, type, count; then 14 bytes an icon, its width first.
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(self, found)));
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    std::wstring sizes;
    for (WORD i = 0; i < count; ++i) {
        const int width = group[6 + 14 * i];
        sizes += (i ? L"," : L"") + std::to_wstring(width ? width : 256);
    }
    return sizes;
}

// Whether the program's activation context takes comctl32.dll from an assembly (version 6).
bool commonControlsRedirected() {
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    return FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                    L"comctl32.dll", &data);
}

std::wstring versionString(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring block(GetFileVersionInfoSizeW(path, nullptr), L'\0');
    void* value = nullptr;
    UINT length = 0;
    if (block.empty() || !GetFileVersionInfoW(path, 0, block.size() * 2, block.data()) ||
        !VerQueryValueW(block.data(),
                        (L"\\StringFileInfo\\041104B0\\" + std::wstring(name)).c_str(), &value,
                        &length))
        return L"none";
    return static_cast<const wchar_t*>(value);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const wchar_t* reportName = _wgetenv(L"TUNERAKE_STANDIN_REPORT");
    FILE* report = reportName ? _wfopen(reportName, L"w, ccs=UTF-8") : nullptr;
    if (!report)
        return 1;
    fwprintf(report, L"comctl32v6=%d\nicons=%ls\nproduct=%ls\nversion=%ls\n",
             commonControlsRedirected(), iconSizes().c_str(), versionString(L"ProductName").c_str(),
             versionString(L"ProductVersion").c_str());
    return fclose(report) == 0 ? 0 : 1;
}
