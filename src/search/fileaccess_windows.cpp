#include "fileaccess.h"

#include "tags_report/widename_windows.h"

#include <windows.h>

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <string>
#include <unordered_map>

// Handles are held as C runtime descriptors over them. Windows opens by whole paths only, so
// a folder's descriptor keeps the path it was opened by, for the names taken relative to it.
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FolderPaths {
public:
    void add(int fd, std::wstring path) {
        const std::lock_guard<std::mutex> lock(mutex_);
        paths_[fd] = std::move(path);
    }
    void remove(int fd) {
        const std::lock_guard<std::mutex> lock(mutex_);
        paths_.erase(fd);
    }
    // `path` taken from the folder open as `base`, or as it stands when `base` is -1.
    std::wstring resolve(int base, const char* path) {
        std::wstring name = wideName(path);
        if (base < 0)
            return name;
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = paths_.find(base);
        if (found == paths_.end())
            return name;
        std::wstring full = found->second;
        if (!full.ends_with(L'\\'))
            full += L'\\';
        return full + name;
    }

private:
    std::mutex mutex_;
    std::unordered_map<int, std::wstring> paths_;
};

FolderPaths& folderPaths() {
    static FolderPaths paths;
    return paths;
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A descriptor over `handle`, which it closes; -1, the handle closed, when none can be had.
int descriptorOf(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

} // namespace

int FileAccess::openFolder(int base, const char* path) {
    std::wstring full = folderPaths().resolve(base, path);
    const HANDLE folder =
        CreateFileW(systemPath(full).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    // With backup semantics a file opens too.
    if (folder != INVALID_HANDLE_VALUE && (!GetFileInformationByHandle(folder, &info) ||
                                           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(folder);
        return -1;
    }
    const int fd = descriptorOf(folder);
    if (fd >= 0)
        folderPaths().add(fd, std::move(full));
    return fd;
}

int FileAccess::openFile(int base, const char* path) {
    // Others may go on reading, writing or renaming the file while it is read.
    return descriptorOf(CreateFileW(systemPath(folderPaths().resolve(base, path)).c_str(),
                                    GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FileAccess::identify(int fd, uint64_t& size, FileIdentity& identity) {
    const HANDLE file = handleOf(fd);
    BY_HANDLE_FILE_INFORMATION info{};
    // A device or a pipe is no disc file.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // As our library tells a file: the volume's serial number and the file's index, and the
    // time of its last write in 100 ns ticks since 1601.
    const uint64_t ticks =
        uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    identity = {info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
                int64_t(ticks / 10000000), int64_t(ticks % 10000000 * 100)};
    return true;
}

bool FileAccess::readAt(int fd, uint64_t pos, void* into, size_t n) {
    const HANDLE file = handleOf(fd);
    size_t done = 0;
    while (done < n) {
        const uint64_t at = pos + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, static_cast<char*>(into) + done, want, &got, &where) || got == 0)
            return false;
        done += got;
    }
    return true;
}

void FileAccess::close(int fd) {
    folderPaths().remove(fd);
    _close(fd);
}
