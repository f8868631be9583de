#include "volumes.h"

#include "tags_report/widename_windows.h"

#include <windows.h>
#include <winnetwk.h>

namespace {

// A drive's text, "c:", as Windows users write it.
std::wstring driveName(const std::string& root) {
    return {static_cast<wchar_t>(towlower(static_cast<unsigned char>(root[0]))), L':'};
}

// The volume's label; empty where it has none, or no media.
std::wstring volumeLabel(const std::wstring& root) {
    wchar_t label[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                               nullptr, 0))
        return {};
    return label;
}

// The network share a drive letter stands for, "\\server\share"; empty for a local drive.
std::wstring shareName(const std::wstring& drive) {
    wchar_t share[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH + 1;
    if (WNetGetConnectionW(drive.c_str(), share, &size) != NO_ERROR)
        return {};
    return share;
}

// A network share's root, "\\server\share\", as its text: the share's name where a drive's
// letter stands (it names the catalogue), then the share ("music: [\\nas\music]").
std::string shareText(const std::string& root) {
    const std::string share = root.substr(0, root.size() - 1);
    return share.substr(share.rfind('\\') + 1) + ": [" + share + ']';
}

} // namespace

// A drive without media asks the user for none: the program fails such requests for the whole
// process from its start.
std::vector<std::string> systemVolumes() {
    std::vector<std::string> roots;
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(letters & (1u << i)))
            continue;
        const std::string root{static_cast<char>('a' + i), ':', '\\'};
        const std::wstring wideRoot = wideName(root);
        switch (GetDriveTypeW(wideRoot.c_str())) {
        case DRIVE_FIXED:
        case DRIVE_REMOTE:
        case DRIVE_RAMDISK:
            roots.push_back(root);
            break;
        case DRIVE_REMOVABLE:
        case DRIVE_CDROM:
            // Only with media in it: an empty drive holds nothing to walk.
            if (GetVolumeInformationW(wideRoot.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                      nullptr, 0))
                roots.push_back(root);
            break;
        default:
            break;
        }
    }
    return roots;
}

std::vector<std::string> driveTexts(const std::vector<std::string>& roots) {
    std::vector<std::string> texts;
    for (const std::string& root : roots) {
        if (root.starts_with("\\\\")) {
            texts.push_back(shareText(root));
            continue;
        }
        const std::wstring drive = driveName(root);
        std::wstring name = shareName(drive);
        if (name.empty())
            name = volumeLabel(drive + L'\\');
        texts.push_back(narrowName(name.empty() ? drive : drive + L" [" + name + L']'));
    }
    return texts;
}
