#include "filehandle.h"

#include <windows.h>

#include <algorithm>

namespace vbmp3 {

FileHandle::Handle FileHandle::openRegular(const wchar_t* path, Identity& seen) {
    // Others may go on reading, writing or renaming the file while it is read.
    HANDLE h =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return kNoHandle;
    BY_HANDLE_FILE_INFORMATION info{};
    // A folder does not open without backup semantics; a device or a pipe is not a disc file.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        CloseHandle(h);
        return kNoHandle;
    }
    seen.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    if (seen.size == 0) {
        CloseHandle(h);
        return kNoHandle;
    }
    // The volume's serial number and the file's index name one file, as device and inode do.
    seen.device = info.dwVolumeSerialNumber;
    seen.inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    // 100 ns ticks since 1601.
    const uint64_t ticks =
        uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    seen.modifiedSeconds = static_cast<int64_t>(ticks / 10000000);
    seen.modifiedNanoseconds = static_cast<int64_t>(ticks % 10000000 * 100);
    return reinterpret_cast<Handle>(h);
}

void FileHandle::closeHandle(Handle handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

long FileHandle::readHandle(Handle handle, uint64_t pos, void* buf, size_t n) {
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
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (got == 0)
            break; // the file shrank under us
        done += got;
    }
    return static_cast<long>(done);
}

} // namespace vbmp3
