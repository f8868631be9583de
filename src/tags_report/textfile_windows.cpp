#include "textfile.h"

#include "systemerror_windows.h"
#include "widename_windows.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Why a name that could not be opened for writing is refused: a folder shows as access denied.
int createError(const std::wstring& path) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return EISDIR;
    }
    return errnoOf(error);
}

} // namespace

TextFile::~TextFile() {
    close();
}

int TextFile::create(const std::string& name) {
    close();
    // "a:b" would write a stream of the file "a", not a file of that name.
    if (name.find(':') != std::string::npos)
        return EINVAL;
    const std::wstring path = systemPath(name);
    // The reparse point itself is opened, not what it points to: a planted link is refused
    // before anything is emptied. Readers may look while the report is written.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return createError(path);
    int err = 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK)
        err = NotRegularFile;
    else if (!GetFileInformationByHandle(file, &info))
        err = errnoOf(GetLastError());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        err = ELOOP;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        err = EISDIR;
    else if (!SetEndOfFile(file)) // the pointer stands at the start
        err = errnoOf(GetLastError());
    const int fd = err == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY) : -1;
    if (fd < 0) {
        CloseHandle(file);
        return err != 0 ? err : EMFILE;
    }
    fd_ = fd;
    whole_ = 0;
    return 0;
}

int TextFile::write(std::string_view bytes) {
    if (fd_ < 0)
        return EBADF;
    const HANDLE file = handleOf(fd_);
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
        DWORD written = 0;
        const bool ok = WriteFile(file, data, want, &written, nullptr);
        if (!ok || written == 0) {
            // No progress and no reason: never loop forever.
            const int err = ok ? EIO : errnoOf(GetLastError());
            if (left != bytes.size()) {
                // A torn line is corrupt data to every reader of the file. Where the cut
                // fails, too, the error still reaches the user.
                LARGE_INTEGER at{};
                at.QuadPart = whole_;
                if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
                    SetEndOfFile(file);
            }
            return err;
        }
        data += written;
        left -= written;
    }
    whole_ += static_cast<int64_t>(bytes.size());
    return 0;
}

int TextFile::close() {
    if (fd_ < 0)
        return 0;
    const int result = _close(fd_);
    fd_ = -1;
    return result < 0 ? errno : 0;
}
