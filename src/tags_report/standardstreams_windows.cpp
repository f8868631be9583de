#include "standardstreams.h"

#include <windows.h>

#include <initializer_list>

namespace {

// A handle value the parent gave without giving the handle may name whatever the process opens
// later under that value.
bool usable(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

} // namespace

void openMissingStandardStreams() {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (usable(GetStdHandle(which)))
            continue;
        const HANDLE null =
            CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Without the null device the stream stays missing: writers then skip it.
        SetStdHandle(which, null == INVALID_HANDLE_VALUE ? nullptr : null);
    }
}
