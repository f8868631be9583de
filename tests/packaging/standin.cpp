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

// The version resource's text `name` of the file at `path` (this program's own when empty), in
// the first language the file's translation table names.
std::wstring versionString(std::wstring path, const wchar_t* name) {
    if (path.empty()) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        path = self;
    }
    std::wstring block(GetFileVersionInfoSizeW(path.c_str(), nullptr), L'\0');
    void* value = nullptr;
    UINT length = 0;
    if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, block.size() * 2, block.data()) ||
        !VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return L"none";
    const auto* language = static_cast<const WORD*>(value);
    wchar_t sub[64];
    swprintf(sub, 64, L"\\StringFileInfo\\%04X%04X\\%ls", language[0], language[1], name);
    if (!VerQueryValueW(block.data(), sub, &value, &length))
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
             commonControlsRedirected(), iconSizes().c_str(),
             versionString({}, L"ProductName").c_str(),
             versionString({}, L"ProductVersion").c_str());
    // Other files' versions and makers, named in TUNERAKE_STANDIN_FILES, separated by "|".
    if (const wchar_t* files = _wgetenv(L"TUNERAKE_STANDIN_FILES")) {
        std::wstring rest = files;
        for (size_t at = 0; at <= rest.size();) {
            size_t end = rest.find(L'|', at);
            if (end == std::wstring::npos)
                end = rest.size();
            const std::wstring path = rest.substr(at, end - at);
            const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
            fwprintf(report, L"version:%ls=%ls\ncompany:%ls=%ls\n", name.c_str(),
                     versionString(path, L"ProductVersion").c_str(), name.c_str(),
                     versionString(path, L"CompanyName").c_str());
            at = end + 1;
        }
    }
    return fclose(report) == 0 ? 0 : 1;
}
