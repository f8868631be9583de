/*
 * Lists the mounted volumes on Linux from /proc/self/mountinfo and labels them with drive letters.
 * systemVolumes reads each line's mount point and the file-system type after the "-" separator,
 * and drops pseudo file systems. It decodes the octal escapes in the mount point and keeps
 * directories that stat can reach, each once. It sorts them and puts "/" in front. driveTexts
 * pairs the resulting roots, in order, with letters from c on.
 */
#include "volumes.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include <sys/stat.h>

namespace {

// File systems that hold no storage of their own.
bool isPseudoFileSystem(const std::string& type) {
    // Built once, on the first call.
    static const std::set<std::string, std::less<>> pseudo = {
        "proc",        "sysfs",           "devtmpfs",    "devpts",  "tmpfs",     "ramfs",
        "cgroup",      "cgroup2",         "securityfs",  "debugfs", "tracefs",   "pstore",
        "bpf",         "configfs",        "fusectl",     "mqueue",  "hugetlbfs", "autofs",
        "binfmt_misc", "efivarfs",        "rpc_pipefs",  "nsfs",    "selinuxfs", "squashfs",
        "overlay",     "fuse.gvfsd-fuse", "fuse.portal", "nfsd",    "sockfs",    "pipefs"};
    return pseudo.contains(type);
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// mountinfo escapes blanks and a few other characters as \ooo.
std::string unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded: "\040" gives (0<<6)|(4<<3)|0
        // = 32; any other backslash is copied as is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links and fails for a mount point it cannot reach, so such a mount is
    // dropped.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

} // namespace

std::vector<std::string> systemVolumes() {
    std::ifstream file("/proc/self/mountinfo");
    std::vector<std::string> others;
    std::string line;
    while (std::getline(file, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source superopts
        const std::vector<std::string> fields = split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // At least five fields guarantee fields[4], the mount point; the field after "-" is the
        // file-system type.
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end())
            continue;
        // A pseudo file system is skipped unless it is mounted on "/" itself.
        if (isPseudoFileSystem(*(dash + 1)) && fields[4] != "/")
            continue;
        const std::string mountPoint = unescape(fields[4]);
        // "/" is added in front after sorting, so it is skipped here to appear only once and
        // always first.
        if (mountPoint == "/")
            continue;
        // Stacked mounts repeat a mount point; only its first appearance is kept.
        if (std::find(others.begin(), others.end(), mountPoint) == others.end() &&
            isDirectory(mountPoint))
            others.push_back(mountPoint);
    }
    std::sort(others.begin(), others.end());
    // "/" is present even when mountinfo cannot be read, so the result is never empty.
    others.insert(others.begin(), "/");
    return others;
}

std::vector<std::string> driveTexts(const std::vector<std::string>& roots) {
    std::vector<std::string> texts;
    for (const std::string& root : roots) {
        // Only the 24 letters c to z exist, so roots past the 24th get no text.
        if (texts.size() == 24)
            break; // c to z
        // The third root gets 'c' + 2 = 'e', as in "e: [/home]".
        const char letter = static_cast<char>('c' + texts.size());
        texts.push_back(std::string(1, letter) + ": [" + root + "]");
    }
    return texts;
}
