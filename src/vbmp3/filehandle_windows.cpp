#include "filehandle.h"

#include <windows.h>

#include <algorithm>

namespace vbmp3 {

namespace {

// FILETIME counts 100 ns from 1601-01-01; the record counts seconds from 1970-01-01.
int64_t unixSeconds(const FILETIME& time) {
    const int64_t ticks = int64_t((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - 116444736000000000LL) / 10000000;
}

} // namespace

FileHandle::Handle FileHandle::openRegular(const wchar_t* path, Facts& facts, int& error) {
    // Others may go on reading, writing or renaming the file while it is read.
    HANDLE h =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return kNoHandle;
    }
    LARGE_INTEGER length{};
    // A folder does not open without backup semantics; a device or a pipe is not a disc file.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return kNoHandle;
    }
    if (!GetFileSizeEx(h, &length)) {
        error = static_cast<int>(GetLastError());
        CloseHandle(h);
        return kNoHandle;
    }
    // From the handle: the share's answer to the open already holds it.
    FILETIME written{};
    if (GetFileTime(h, nullptr, nullptr, &written)) {
        facts.size = length.QuadPart;
        facts.modified = unixSeconds(written);
    }
    if (length.QuadPart <= 0) {
        CloseHandle(h);
        return kNoHandle;
    }
    return reinterpret_cast<Handle>(h);
}

int FileHandle::outOfMemory() {
    return ERROR_NOT_ENOUGH_MEMORY;
}

void FileHandle::closeHandle(Handle handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

long FileHandle::readHandle(Handle handle, uint64_t pos, void* buf, size_t n, int& error) {
    size_t done = 0;
    while (done < n) {
        const uint64_t at = pos + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle), static_cast<char*>(buf) + done, want, &got,
                      &where)) {
            const DWORD failed = GetLastError();
            if (failed == ERROR_HANDLE_EOF)
                break;
            error = static_cast<int>(failed);
            return -1;
        }
        if (got == 0)
            break; // the file shrank under us
        done += got;
    }
    return static_cast<long>(done);
}

} // namespace vbmp3
