#include "sharedlibrary.h"

#include "codepage.h"
#include "messagelanguage.h"
#include "pathseparator.h"
#include "runerror.h"
#include "systemerror_windows.h"
#include "widename_windows.h"

#include <windows.h>

std::string SharedLibrary::mp3LibraryFileName() {
    return "vbmp3.dll";
}

SharedLibrary::~SharedLibrary() {
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
}

namespace {

// "c:\..." or "\\server\share\...": a name the system would look for along its search path
// could load a library planted in the current folder.
bool isAbsolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && isPathSeparator(path[2])) ||
           (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]));
}

} // namespace

void SharedLibrary::load() {
    if (handle_)
        return;
    std::string reason = localized("絶対パスではありません", "not an absolute path");
    if (isAbsolute(path_)) {
        // The libraries it needs itself are then looked for in its own folder first.
        handle_ = LoadLibraryExW(systemPath(path_).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        reason = RunError::reasonText(errnoOf(GetLastError()));
        // Pinned: the FreeLibrary in the destructor then only keeps loads and frees paired.
        HMODULE pinned = nullptr;
        if (handle_ && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN |
                                               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                           static_cast<LPCWSTR>(handle_), &pinned)) {
            reason = RunError::reasonText(errnoOf(GetLastError()));
            FreeLibrary(static_cast<HMODULE>(handle_));
            handle_ = nullptr;
        }
    }
    if (!handle_)
        throw RunError(
            RunError::LibraryNotFound,
            localized("MP3 ライブラリ「" + CodePage::displayName(path_) + "」を読み込めません",
                      "cannot load the MP3 library '" + CodePage::displayName(path_) + "'") +
                ": " + reason);
}

void* SharedLibrary::routine(const char* name) {
    load();
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
    if (!address)
        throw RunError(RunError::EntryPointNotFound,
                       localized("MP3 ライブラリ「" + CodePage::displayName(path_) +
                                     "」にルーチン " + name + " がありません",
                                 "the MP3 library '" + CodePage::displayName(path_) +
                                     "' has no routine " + name));
    return address;
}
