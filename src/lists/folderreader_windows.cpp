#include "folderlisting.h"

#include "tags_report/reparsepoint.h"
#include "tags_report/runerror.h"
#include "tags_report/systemerror_windows.h"
#include "tags_report/widename_windows.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The longest path the long-path form takes, in UTF-16 units.
constexpr size_t PathLimit = 32767;
// 100 ns ticks in a second.
constexpr int64_t Second = 10000000;

int64_t ticks(const LARGE_INTEGER& time) {
    return time.QuadPart;
}

// A folder opened for its identity and times; with backup semantics a folder opens at all.
class FolderHandle {
public:
    explicit FolderHandle(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
          error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
    ~FolderHandle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    HANDLE get() const { return handle_; }
    DWORD error() const { return error_; }

private:
    HANDLE handle_;
    DWORD error_;
};

// The identity and times of the folder open as `folder`; whether they are settled, seen from
// `before`. Throws RunError where the system cannot tell them or `folder` is no folder.
FolderStamp stampOf(HANDLE folder, const std::string& path, int64_t before, bool& settled) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(folder, &info) ||
        !GetFileInformationByHandleEx(folder, FileBasicInfo, &times, sizeof times))
        throw folderError(errnoOf(GetLastError()), path);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw folderError(ENOTDIR, path);
    const int64_t modified = ticks(times.LastWriteTime);
    const int64_t changed = ticks(times.ChangeTime);
    // A file system that keeps whole seconds (FAT keeps even two) may keep a later change in
    // the same time: only a time well before the reading tells.
    if (modified % Second == 0 && changed % Second == 0)
        settled = std::max(modified, changed) + 2 * Second < before;
    else
        settled = modified < before && changed < before;
    return FolderStamp{
        info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
        modified / Second,         modified % Second * 100,
        changed / Second,          changed % Second * 100};
}

int64_t now() {
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    return int64_t(uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

// Reads one folder's entries by the lists' rules: no hidden or system entries, no links among
// the subfolders (junctions, links to folders and mounted volumes are never entered), only
// subfolders that open. Any other reparse point is what it holds: a cloud placeholder of a
// synced folder, a deduplicated or compressed file.
class FolderReader {
public:
    FolderReader(const std::string& name, const SpreadWork& spread)
        : name_(name), folder_(systemPath(name)), spread_(spread) {}

    std::shared_ptr<FolderEntries> read(HANDLE folder) {
        const int64_t before = now();
        entries_ = std::make_shared<FolderEntries>();
        std::wstring pattern = folder_;
        if (!pattern.ends_with(L'\\'))
            pattern += L'\\';
        folderUnits_ = pattern.size();
        WIN32_FIND_DATAW found{};
        const HANDLE search =
            FindFirstFileExW((pattern + L'*').c_str(), FindExInfoBasic, &found,
                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) {
            // An empty drive has no "." to find.
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                throw folderError(errnoOf(GetLastError()), name_);
        } else {
            DWORD error = ERROR_NO_MORE_FILES;
            do {
                add(found);
            } while (FindNextFileW(search, &found) || (error = GetLastError()) == ERROR_MORE_DATA);
            FindClose(search);
            if (error != ERROR_NO_MORE_FILES)
                throw folderError(errnoOf(error), name_);
        }
        lookAtPending(pattern);
        entries_->stamp = stampOf(folder, name_, before, entries_->settled);
        entries_->timed = true;
        std::sort(entries_->subfolders.begin(), entries_->subfolders.end(), folderNameLess);
        std::sort(entries_->files.begin(), entries_->files.end(), folderNameLess);
        return std::move(entries_);
    }

private:
    enum class Kind : char { None, Folder, File, Closed };

    void add(const WIN32_FIND_DATAW& found) {
        const wchar_t* name = found.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
            return;
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            return;
        const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        // The listing holds the reparse tag: no entry is opened to tell, so no cloud file is
        // fetched for it.
        const bool link = reparse::isLink(attributes, found.dwReserved0);
        if (folder && link)
            return;
        // A full path the system cannot take could be listed but never opened.
        const size_t length = std::wcslen(name);
        if (folderUnits_ + length + 4 >= PathLimit)
            return;
        // A link to a file is listed where it leads to one; a folder where it opens.
        if (folder || link)
            pending_.push_back(Pending{std::wstring(name, length), folder});
        else
            entries_->files.push_back(narrowName(std::wstring_view(name, length)));
    }

    // What an entry that needs a look is to the lists. Safe to run for several at once.
    Kind look(const std::wstring& path, bool folder) {
        const DWORD access = folder ? FILE_LIST_DIRECTORY : FILE_READ_ATTRIBUTES;
        const HANDLE h = CreateFileW(path.c_str(), access,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return folder && GetLastError() == ERROR_ACCESS_DENIED ? Kind::Closed : Kind::None;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (!known)
            return Kind::None;
        const bool isFolder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (folder)
            return isFolder ? Kind::Folder : Kind::None;
        return isFolder ? Kind::None : Kind::File;
    }

    // The entries kept for a look, spread over the caller's threads where it gave some: where
    // every request waits on the storage, a folder of many subfolders is otherwise read one
    // wait at a time.
    void lookAtPending(const std::wstring& folder) {
        if (pending_.empty())
            return;
        std::vector<Kind> kinds(pending_.size());
        const auto job = [&](size_t i) {
            kinds[i] = look(systemPath(folder + pending_[i].name), pending_[i].folder);
        };
        if (spread_) {
            spread_(pending_.size(), job);
        } else {
            for (size_t i = 0; i < pending_.size(); ++i)
                job(i);
        }
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (kinds[i] == Kind::Folder)
                entries_->subfolders.push_back(narrowName(pending_[i].name));
            else if (kinds[i] == Kind::File)
                entries_->files.push_back(narrowName(pending_[i].name));
            else if (kinds[i] == Kind::Closed)
                entries_->closed.push_back(narrowName(pending_[i].name));
        }
    }

    struct Pending {
        std::wstring name;
        bool folder;
    };

    const std::string& name_;
    const std::wstring folder_;
    const SpreadWork& spread_;
    size_t folderUnits_ = 0;
    std::shared_ptr<FolderEntries> entries_;
    std::vector<Pending> pending_;
};

} // namespace

std::shared_ptr<FolderEntries> readFolder(const std::string& path, const SpreadWork& spread) {
    const FolderHandle folder(systemPath(path));
    if (folder.get() == INVALID_HANDLE_VALUE)
        throw folderError(errnoOf(folder.error()), path);
    // With backup semantics a file opens too: it is no folder to list.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info))
        throw folderError(errnoOf(GetLastError()), path);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw folderError(ENOTDIR, path);
    return FolderReader(path, spread).read(folder.get());
}

bool stillShows(const FolderEntries& entries, const std::string& path) {
    const FolderHandle folder(systemPath(path));
    if (folder.get() == INVALID_HANDLE_VALUE)
        throw folderError(errnoOf(folder.error()), path);
    bool settled = false;
    return entries.stamp == stampOf(folder.get(), path, now(), settled);
}
