#include "textfile.h"

#include "reparsepoint.h"
#include "systemerror_windows.h"
#include "widename_windows.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

static_assert(reparse::DirectoryAttribute == FILE_ATTRIBUTE_DIRECTORY);
static_assert(reparse::ReparsePointAttribute == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(IO_REPARSE_TAG_SYMLINK) == reparse::NameSurrogateBit);

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Why a name that could not be opened for writing is refused: a folder shows as access denied.
int createError(const std::wstring& path) {
    const DWORD error = GetLastError();
    // Another program holds the file without sharing writes (a spreadsheet has it open).
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return TextFile::InUse;
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return EISDIR;
    }
    return errnoOf(error);
}

// Readers may look while the report is written.
HANDLE openForWriting(const std::wstring& path, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// A file's identity: its volume and its index there.
bool identify(HANDLE file, uint64_t& volume, uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

// The report's file, opened for writing and checked, or the reason it is refused. The reparse
// point itself is opened first, not what it points to: a planted link is refused before
// anything is emptied.
int openReport(const std::wstring& path, HANDLE& file) {
    file = openForWriting(path, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE)
        return createError(path);
    if (GetFileType(file) != FILE_TYPE_DISK)
        return TextFile::NotRegularFile;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info))
        return errnoOf(GetLastError());
    switch (reparse::reportTarget(info.FileAttributes, info.ReparseTag)) {
    case reparse::ReportTarget::Link:
        return ELOOP;
    case reparse::ReportTarget::Folder:
        return EISDIR;
    case reparse::ReportTarget::OverwriteFiltered: {
        // Written through the reparse point itself, a cloud or deduplicated file would lose its
        // contents to its filter; through the filter it is an ordinary file. Opened again by
        // name, it must still be the same file: no link slipped in between.
        uint64_t volume = 0, index = 0, volumeAgain = 0, indexAgain = 0;
        if (!identify(file, volume, index))
            return errnoOf(GetLastError());
        CloseHandle(file); // it shares no writes, not even with us
        file = openForWriting(path, OPEN_EXISTING, 0);
        if (file == INVALID_HANDLE_VALUE)
            return createError(path);
        if (!identify(file, volumeAgain, indexAgain))
            return errnoOf(GetLastError());
        if (volumeAgain != volume || indexAgain != index)
            return ELOOP;
        break;
    }
    case reparse::ReportTarget::Overwrite:
        break;
    }
    if (!SetEndOfFile(file)) // the pointer stands at the start
        return errnoOf(GetLastError());
    return 0;
}

// Where the bytes written through `file` begin: a file keeps what stands before its pointer
// (">>" leaves it at the end); a pipe, a console or a device has nothing to cut.
int64_t startOf(HANDLE file) {
    LARGE_INTEGER position{};
    if (GetFileType(file) != FILE_TYPE_DISK ||
        !SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT))
        return -1;
    return position.QuadPart;
}

} // namespace

TextFile::~TextFile() {
    close();
}

int TextFile::create(const std::string& name) {
    close();
    // "a:b" would write a stream of the file "a", not a file of that name; a drive's colon
    // ("c:\\Music\\x.csv") is no stream's.
    const bool drive = name.size() > 2 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
    if (name.find(':', drive ? 2 : 0) != std::string::npos)
        return EINVAL;
    HANDLE file = INVALID_HANDLE_VALUE;
    const int err = openReport(systemPath(name), file);
    const int fd = err == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY) : -1;
    if (fd < 0) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return err != 0 ? err : EMFILE;
    }
    fd_ = fd;
    start_ = 0;
    return 0;
}

int TextFile::openStandardOutput() {
    close();
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return errnoOf(GetLastError());
    // Bytes as they are: no text mode turning a line end into two.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(copy);
        return EMFILE;
    }
    fd_ = fd;
    start_ = startOf(copy);
    return 0;
}

int TextFile::write(std::string_view bytes) {
    tornWriteLeft_ = false;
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
            // A torn line is corrupt data to every reader of the file. Where the cut fails,
            // too, the error still reaches the user.
            if (left != bytes.size())
                tornWriteLeft_ = !cutBack(static_cast<int64_t>(bytes.size() - left));
            return err;
        }
        data += written;
        left -= written;
    }
    return 0;
}

bool TextFile::cutBack(int64_t written) {
    const HANDLE file = handleOf(fd_);
    LARGE_INTEGER position{}, size{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
        !GetFileSizeEx(file, &size))
        return false;
    LARGE_INTEGER at{};
    at.QuadPart = cutPoint(start_, position.QuadPart, size.QuadPart, written);
    return at.QuadPart >= 0 && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           SetEndOfFile(file);
}

int TextFile::close() {
    if (fd_ < 0)
        return 0;
    const int result = _close(fd_);
    fd_ = -1;
    return result < 0 ? errno : 0;
}
