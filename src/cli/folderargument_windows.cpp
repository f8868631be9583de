#include "folderargument.h"

#include "lists/folderpath.h"
#include "tags_report/codepage.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/pathseparator.h"
#include "tags_report/runerror.h"
#include "tags_report/widename_windows.h"

#include <windows.h>

#include <cwctype>

namespace {

std::string subjectOf(const std::string& folder) {
    return localized("フォルダー「" + CodePage::displayName(folder) + "」",
                     "folder '" + CodePage::displayName(folder) + "'");
}

// No Windows name holds '"': one in an argument is a quote the command line took as a
// character, mostly `"C:\My Music\"`, where the backslash before the closing quote makes it one.
RunError quoteError(const std::string& folder) {
    // The folder meant, or an example where the quote stands elsewhere.
    const std::string before = folder.substr(0, folder.find('"'));
    const std::string meant = before.ends_with('\\') ? before : "C:\\My Music\\";
    const std::string bare = meant.substr(0, meant.size() - 1);
    const std::string reason =
        localized("Windows の名前に「\"」は使えません。閉じる「\"」の直前の「\\」は、"
                  "その「\"」を名前の一部にします",
                  "no Windows name holds a double quote; a backslash just before a closing quote "
                  "makes the quote part of the name");
    const std::string how = localized("「\"" + meant + "\\\"」と「\\」を二つ書くか、「\"" + bare +
                                          "\"」と最後の「\\」を省いてください",
                                      "write \"" + meant + "\\\" with two backslashes, or \"" +
                                          bare + "\" without the last backslash");
    return RunError(RunError::PathFileAccess, subjectOf(folder) + ": " + reason + ": " + how);
}

// "\\?\C:\x" and "\\.\C:\x" as "C:\x", "\\?\UNC\server\share\x" as "\\server\share\x"; empty for
// a device or a volume that no drive letter names, which the lists cannot hold.
std::wstring plainForm(const std::wstring& full) {
    if (!full.starts_with(L"\\\\?\\") && !full.starts_with(L"\\\\.\\"))
        return full;
    const std::wstring rest = full.substr(4);
    if (rest.size() >= 4 && _wcsnicmp(rest.c_str(), L"UNC\\", 4) == 0)
        return L"\\\\" + rest.substr(4);
    if (rest.size() >= 2 && rest[1] == L':' && std::iswalpha(rest[0]))
        return rest;
    return {};
}

// The name of the entry at `path` as its folder lists it (its case; the long name of a short
// one); empty where there is none.
std::string listedName(const std::string& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(systemPath(path).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    FindClose(search);
    return narrowName(found.cFileName);
}

// A full, clean path with each part after its root as the disc spells it, as the window's rows
// spell it. From a part the disc does not hold on, the rest stays as written: opening the
// folder then says what is wrong.
std::string discSpelling(const std::string& path) {
    const size_t root = rootLength(path);
    std::string spelled = path.substr(0, root);
    for (size_t at = root; at < path.size();) {
        size_t end = path.find(PathSeparator, at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        // A wildcard would list another entry in its place.
        const std::string name = part.find_first_of("*?") == std::string::npos
                                     ? listedName(childPath(spelled, part))
                                     : std::string();
        if (name.empty())
            return childPath(spelled, path.substr(at));
        spelled = childPath(spelled, name);
        at = end + 1;
    }
    return spelled;
}

} // namespace

std::string fullFolderPath(const std::string& folder) {
    if (folder.find('"') != std::string::npos)
        throw quoteError(folder);
    const std::wstring plain = plainForm(fullPathName(wideName(folder)));
    if (plain.empty() || rootLength(narrowName(plain)) == 0)
        throw RunError(
            RunError::PathNotFound,
            subjectOf(folder) +
                localized(
                    ": ドライブ文字のフォルダーかネットワーク共有のフォルダーを指定してください",
                    ": name a folder on a drive letter or on a network share"));
    return discSpelling(cleanPath(narrowName(plain)));
}
