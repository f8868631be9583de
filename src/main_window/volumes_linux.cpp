/*
 * Lists the mount points a user could browse, with the root first. systemVolumes reads this
 * process's mountinfo and takes each line's mount point and its file system type, which follows
 * the lone dash. It drops file systems that hold no storage of their own, decodes the octal
 * escapes and keeps each existing directory once. The rest are sorted and the root is put in
 * front, so if mountinfo cannot be read the list is just the root.
 */
#include "volumes.h"

#include "qtnames.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

namespace {

// File systems that hold no storage of their own.
bool isPseudoFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> pseudo = {
        "proc",        "sysfs",           "devtmpfs",    "devpts",  "tmpfs",     "ramfs",
        "cgroup",      "cgroup2",         "securityfs",  "debugfs", "tracefs",   "pstore",
        "bpf",         "configfs",        "fusectl",     "mqueue",  "hugetlbfs", "autofs",
        "binfmt_misc", "efivarfs",        "rpc_pipefs",  "nsfs",    "selinuxfs", "squashfs",
        "overlay",     "fuse.gvfsd-fuse", "fuse.portal", "nfsd",    "sockfs",    "pipefs"};
    return pseudo.contains(type);
}

// mountinfo escapes blanks and a few other characters as \ooo.
QString unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    // A backslash counts as an escape only with three characters after it that read as octal, so
    // "My\040Music" becomes "My Music"; any other backslash is copied as it is.
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(static_cast<char>(c));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return decodeName(out);
}

bool isDirectory(const QString& path) {
    struct stat st {};
    return ::stat(encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QStringList systemVolumes() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    QStringList others;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            // id parent major:minor root mountpoint options [optional...] - type source superopts
            const QList<QByteArray> fields = line.split(' ');
            // Lines too short to hold a mount point, or lacking the dash or a type after it, are
            // skipped; this also drops the empty piece after the last newline.
            const qsizetype dash = fields.indexOf("-");
            if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
                continue;
            // The root gets past this test whatever its type, but the next test drops it anyway.
            if (isPseudoFileSystem(fields[dash + 1]) && fields[4] != "/")
                continue;
            const QString mountPoint = unescape(fields[4]);
            if (mountPoint == QLatin1String("/"))
                continue;
            if (!others.contains(mountPoint) && isDirectory(mountPoint))
                others.append(mountPoint);
        }
    }
    others.sort();
    // The root is added here in every case, so it stays first and is never listed twice.
    others.prepend(QStringLiteral("/"));
    return others;
}
