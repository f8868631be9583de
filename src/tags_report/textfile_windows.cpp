#include "textfile.h"

#include "reparsepoint.h"
#include "systemerror_windows.h"
#include "unfinishedname.h"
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
// anything is emptied. A check alone (`checkOnly`) needs the file to be there and goes no
// further than the checks.
int openReport(const std::wstring& path, HANDLE& file, bool checkOnly) {
    file =
        openForWriting(path, checkOnly ? OPEN_EXISTING : OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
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
        if (checkOnly)
            break;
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
    return 0;
}

// Where an interrupt that ends the process at once finds the replacement to remove: a full
// path, at most as long as the system takes one.
UnfinishedName<wchar_t, 32768> unfinished;

// Where the bytes written through `file` begin: a file keeps what stands before its pointer
// (">>" leaves it at the end); a pipe, a console or a device has nothing to cut.
int64_t startOf(HANDLE file) {
    LARGE_INTEGER position{};
    if (GetFileType(file) != FILE_TYPE_DISK ||
        !SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT))
        return -1;
    return position.QuadPart;
}

// "a:b" would write a stream of the file "a", not a file of that name; a drive's colon
// ("c:\\Music\\x.csv") is no stream's.
bool namesAStream(const std::string& name) {
    const bool drive = name.size() > 2 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
    return name.find(':', drive ? 2 : 0) != std::string::npos;
}

// The C runtime's descriptor over `file`, which it then owns; -1 where it has none to give.
int descriptorOf(HANDLE file, int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

} // namespace

int TextFile::create(const std::string& name) {
    discard();
    if (namesAStream(name))
        return EINVAL;
    HANDLE file = INVALID_HANDLE_VALUE;
    int err = openReport(systemPath(name), file, false);
    if (err == 0 && !SetEndOfFile(file)) // the pointer stands at the start
        err = errnoOf(GetLastError());
    if (err != 0) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return err;
    }
    const int fd = descriptorOf(file, _O_WRONLY);
    if (fd < 0)
        return EMFILE;
    fd_ = fd;
    start_ = 0;
    return 0;
}

unsigned long TextFile::processId() {
    return GetCurrentProcessId();
}

int TextFile::checkReplaced(const std::string& name, int&) {
    if (namesAStream(name))
        return EINVAL;
    HANDLE old = INVALID_HANDLE_VALUE;
    const int err = openReport(systemPath(name), old, true);
    if (old != INVALID_HANDLE_VALUE)
        CloseHandle(old);
    // ENOENT: none yet; a missing folder is told when the new file cannot be made.
    return err == ENOENT ? 0 : err;
}

int TextFile::createNew(const std::string& name, int) {
    // Shared for deletion: an interrupt that ends the process removes it while it is open.
    const std::wstring path = systemPath(name);
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? EEXIST : createError(path);
    const int fd = descriptorOf(file, _O_WRONLY);
    if (fd < 0) {
        removeName(name);
        return EMFILE;
    }
    fd_ = fd;
    return 0;
}

int TextFile::closeDescriptor(int fd, bool sync) {
    int err = sync && _commit(fd) != 0 ? errno : 0;
    if (_close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

int TextFile::renameOver(const std::string& from, const std::string& to) {
    // Written through: the new name is on the disc when the call returns.
    if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return InUse;
    // Denied also where another program holds the old file without sharing its deletion.
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(systemPath(to).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
            return EACCES;
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? EISDIR : InUse;
    }
    return errnoOf(error);
}

void TextFile::removeName(const std::string& name) {
    DeleteFileW(systemPath(name).c_str());
}

void TextFile::holdUnfinished(const std::string& name) {
    unfinished.hold(systemPath(name));
}

void TextFile::forgetUnfinished() {
    unfinished.forget();
}

void TextFile::removeUnfinished() {
    // Open in this process, the file goes when the process has ended.
    if (const wchar_t* name = unfinished.name())
        DeleteFileW(name);
}

int TextFile::openStandardOutput() {
    discard();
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
