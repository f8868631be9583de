// The three browsing lists on real folder trees made in temporary folders.

#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "lists/volumes.h"
#include "main_window/qtnames.h"
#include "tags_report/runerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::string sys(const QString& path) {
    return encodeName(path).toStdString();
}
QString qs(const std::string& path) {
    return decodeName(QByteArray::fromStdString(path));
}
std::vector<std::string> sysList(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& p : paths)
        out.push_back(sys(p));
    return out;
}
QStringList qsList(const std::vector<std::string>& paths) {
    QStringList out;
    for (const std::string& p : paths)
        out.append(qs(p));
    return out;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool touch(const QString& path) {
    const int fd = ::open(native(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

bool makeDirs(const QString& path) {
    return QDir().mkpath(path);
}

bool makeLink(const QString& target, const QString& link) {
    return ::symlink(native(target).constData(), native(link).constData()) == 0;
}

// `count` empty files named <prefix>00000<suffix> and up, made with plain system calls: the
// capacity tests need tens of thousands of them.
bool makeFiles(const QString& folder, int count, const char* prefix, const char* suffix) {
    const QByteArray dir = native(folder);
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s%05d%s", prefix, i, suffix);
        const int fd = ::openat(AT_FDCWD, (dir + '/' + name).constData(),
                                O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0)
            return false;
    }
    return true;
}

bool makeFolders(const QString& folder, int count) {
    const QByteArray dir = native(folder);
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/d%05d", i);
        if (::mkdir((dir + name).constData(), 0755) != 0)
            return false;
    }
    return true;
}

// The RunError number `f` throws, 0 when it throws none.
template <class F> int errorOf(F&& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.number();
    }
    return 0;
}

QStringList subfolders(const DirList& dirs) {
    QStringList out;
    for (int i = 0; i < dirs.listCount(); ++i)
        out.append(qs(dirs.list(i)));
    return out;
}

QStringList files(const FileList& list) {
    QStringList out;
    for (int i = 0; i < list.listCount(); ++i)
        out.append(qs(list.list(i)));
    return out;
}

QStringList under(const QString& folder, const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        out.append(folder + u'/' + name);
    return out;
}

// A directory list with its file list following it, as the window links them.
struct Lists {
    Lists() : cache(std::make_shared<FolderCache>()), dirs(cache), files(cache) {
        dirs.setFollower(&files);
        dirs.onChange = [this] { ++changes; };
        files.setPattern((QStringLiteral("*")).toStdString());
    }

    // Everything a reader of the two lists can see, to show that a failed write moved nothing.
    QStringList state() const {
        QStringList out{QStringLiteral("dir ") + qs(dirs.path()),
                        QStringLiteral("index %1").arg(dirs.listIndex()),
                        QStringLiteral("files ") + qs(files.path()),
                        QStringLiteral("pattern ") + files.pattern(),
                        QStringLiteral("changes %1").arg(changes)};
        out += subfolders(dirs);
        out += ::files(files);
        return out;
    }

    std::shared_ptr<FolderCache> cache;
    DirList dirs;
    FileList files;
    int changes = 0;
};

// Gives folders back their modes, so that the temporary tree can be removed.
class ModeRestorer {
public:
    ~ModeRestorer() {
        for (const auto& [path, mode] : saved_)
            ::chmod(native(path).constData(), mode);
    }
    bool set(const QString& path, mode_t mode) {
        saved_.emplace_back(path, 0755);
        return ::chmod(native(path).constData(), mode) == 0;
    }

private:
    std::vector<std::pair<QString, mode_t>> saved_;
};

} // namespace

class ListsTest : public QObject {
    Q_OBJECT

private slots:
    void sortedByNameIgnoringCase();
    void showsOnlyWhatAWalkCanUse();
    void otherVolumesNotListed();
    void unreadableFoldersNotListed();
    void patternMatching_data();
    void patternMatching();
    void negativeIndexes();
    void pathWrite();
    void failedPathWriteMovesNothing();
    void fullListMovesNothing();
    void tooManySubfoldersMovesNothing();
    void cacheSeesChangedFolder();
    void driveLettering();
    void setDrive_data();
    void setDrive();
    void systemVolumesAreRealStorage();
};

void ListsTest::sortedByNameIgnoringCase() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = qs(tmp.path());
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "Delta"})
        QVERIFY(makeDirs(base + u'/' + QLatin1String(name)));
    for (const char* name : {"b.mp3", "A.mp3", "c.MP3", "a2.mp3", "B1.mp3", "_x.mp3"})
        QVERIFY(touch(base + u'/' + QLatin1String(name)));

    Lists l;
    l.dirs.setPath(sys(base));
    QCOMPARE(subfolders(l.dirs), under(base, {"Alpha", "ALPHA2", "beta", "Delta", "gamma"}));
    QCOMPARE(files(l.files),
             QStringList({"_x.mp3", "A.mp3", "a2.mp3", "b.mp3", "B1.mp3", "c.MP3"}));

    // The order is Qt's case-insensitive one, ties by exact text, for any pair of names.
    const QStringList names{"a", "A", "ab", "aB", "Ab", "a_", "a[", "a~",  "Z",  "",
                            "é", "É", "aé", "aÉ", "ａ", "Ａ", "歌", "a歌", "a1", "a10"};
    for (const QString& x : names) {
        for (const QString& y : names) {
            const int c = QString::compare(x, y, Qt::CaseInsensitive);
            if (folderNameLess(x, y) != (c != 0 ? c < 0 : x < y))
                QFAIL(qPrintable(QStringLiteral("%1 against %2").arg(x, y)));
        }
    }
}

void ListsTest::showsOnlyWhatAWalkCanUse() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = qs(tmp.path()) + "/top";
    const QString outside = qs(tmp.path()) + "/outside";
    QVERIFY(makeDirs(base + "/real"));
    QVERIFY(makeDirs(base + "/.hidden"));
    QVERIFY(makeDirs(outside + "/inner"));
    QVERIFY(touch(outside + "/target.mp3"));
    QVERIFY(touch(base + "/plain.mp3"));
    QVERIFY(touch(base + "/.hidden.mp3"));
    QVERIFY(makeLink(outside, base + "/linkedFolder"));
    QVERIFY(makeLink(outside + "/target.mp3", base + "/linkedFile.mp3"));
    QVERIFY(makeLink(base + "/real", base + "/linkedSibling"));
    QVERIFY(makeLink(outside + "/missing.mp3", base + "/broken.mp3"));
    QVERIFY(makeLink(outside + "/inner", base + "/folderLink.mp3"));
    QVERIFY(::mkfifo(native(base + "/pipe.mp3").constData(), 0644) == 0);

    Lists l;
    l.dirs.setPath(sys(base));
    QCOMPARE(subfolders(l.dirs), under(base, {"real"}));
    QCOMPARE(files(l.files), QStringList({"linkedFile.mp3", "plain.mp3"}));
}

void ListsTest::otherVolumesNotListed() {
    // Mount points under "/" are other volumes: a walk of "/" must not enter them.
    struct stat root {};
    QVERIFY(::stat("/", &root) == 0);
    QStringList mounted;
    for (const char* name : {"proc", "sys", "dev"}) {
        struct stat st {};
        if (::stat((QByteArray("/") + name).constData(), &st) == 0 && st.st_dev != root.st_dev)
            mounted.append(QStringLiteral("/") + QLatin1String(name));
    }
    if (mounted.isEmpty())
        QSKIP("no folder under / lies on another volume here");

    Lists l;
    l.dirs.setPath(sys(QStringLiteral("/")));
    QCOMPARE(qs(l.dirs.path()), QStringLiteral("/"));
    QCOMPARE(qs(l.dirs.list(-1)), QStringLiteral("/"));
    const QStringList shown = subfolders(l.dirs);
    for (const QString& path : mounted)
        QVERIFY2(!shown.contains(path), qPrintable(path));
}

void ListsTest::unreadableFoldersNotListed() {
    if (::geteuid() == 0)
        QSKIP("running as root, which can open any folder; the lists_as_user test runs this "
              "as an ordinary user");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = qs(tmp.path());
    for (const char* name : {"open", "ownerOnly", "locked", "noEnter", "noRead", "othersOnly"})
        QVERIFY(makeDirs(base + u'/' + QLatin1String(name)));
    ModeRestorer modes;
    QVERIFY(modes.set(base + "/ownerOnly", 0700));
    QVERIFY(modes.set(base + "/locked", 0));
    QVERIFY(modes.set(base + "/noEnter", 0644));
    QVERIFY(modes.set(base + "/noRead", 0311));
    // The owner bits decide for the owner, even where the others may enter.
    QVERIFY(modes.set(base + "/othersOnly", 0077));

    Lists l;
    l.dirs.setPath(sys(base));
    QCOMPARE(subfolders(l.dirs), under(base, {"open", "ownerOnly"}));

    const QStringList before = l.state();
    QCOMPARE(errorOf([&] { l.dirs.setPath(sys(base + "/locked")); }),
             int(RunError::PermissionDenied));
    QCOMPARE(l.state(), before);
}

void ListsTest::patternMatching_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    const QStringList mp3{"a.mp3", "a.mp3.mp3", "B.MP3", "c.Mp3", "mp3.mp3"};
    QTest::newRow("*.mp3") << "*.mp3" << mp3;
    QTest::newRow("*.MP3") << "*.MP3" << mp3;
    QTest::newRow("*.mP3") << "*.mP3" << mp3;
    QTest::newRow("?") << "?" << QStringList{"x"};
    QTest::newRow("?.MP3") << "?.MP3" << QStringList{"a.mp3", "B.MP3", "c.Mp3"};
    QTest::newRow("*mp3*") << "*MP3*"
                           << QStringList{"a.mp3",  "a.mp3.mp3", "B.MP3",   "c.Mp3",
                                          "d.mp3x", "mp3",       "mp3.mp3", "Song.mp3.txt"};
    QTest::newRow("s*.TXT") << "s*.TXT" << QStringList{"Song.mp3.txt"};
    QTest::newRow("exact name") << "E.MP" << QStringList{"e.mp"};
    QTest::newRow("*") << "*"
                       << QStringList{"a.mp3", "a.mp3.mp3", "B.MP3",   "c.Mp3",        "d.mp3x",
                                      "e.mp",  "mp3",       "mp3.mp3", "Song.mp3.txt", "x"};
    QTest::newRow("no match") << "*.wav" << QStringList{};
}

void ListsTest::patternMatching() {
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = qs(tmp.path());
    for (const char* name : {"a.mp3", "a.mp3.mp3", "B.MP3", "c.Mp3", "d.mp3x", "e.mp", "x", "mp3",
                             "mp3.mp3", "Song.mp3.txt"})
        QVERIFY(touch(base + u'/' + QLatin1String(name)));
    // A folder is never a file, whatever its name.
    QVERIFY(makeDirs(base + "/folder.mp3"));
    QVERIFY(makeDirs(base + "/y"));

    auto cache = std::make_shared<FolderCache>();
    FileList list(cache);
    list.setPath(sys(base));
    list.setPattern((pattern).toStdString());
    QCOMPARE(list.pattern(), pattern);
    QCOMPARE(files(list), expected);

    // The same answer when the pattern is set before the folder.
    FileList other(cache);
    other.setPattern((pattern).toStdString());
    other.setPath(sys(base));
    QCOMPARE(files(other), expected);
}

void ListsTest::negativeIndexes() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString volume = qs(tmp.path()) + "/vol";
    QVERIFY(makeDirs(volume + "/a/b/c1"));
    QVERIFY(makeDirs(volume + "/a/b/c2"));
    const QString open = volume + "/a/b";

    Lists l;
    l.dirs.setVolumeRoots({QStringLiteral("/"), volume});
    l.dirs.setPath(sys(open));
    QCOMPARE(l.dirs.listIndex(), -1);
    QCOMPARE(qs(l.dirs.list(l.dirs.listIndex())), qs(l.dirs.path()));
    QCOMPARE(qs(l.dirs.list(-1)), open);
    QCOMPARE(qs(l.dirs.list(-2)), volume + "/a");
    QCOMPARE(qs(l.dirs.list(-3)), volume);
    QCOMPARE(qs(l.dirs.list(0)), open + "/c1");
    QCOMPARE(qs(l.dirs.list(1)), open + "/c2");
    for (int bad : {-4, 2, -1000, 1000})
        QCOMPARE(errorOf([&] { (void)qs(l.dirs.list(bad)); }), int(RunError::InvalidIndex));

    // Every index the highlight can take reads back, and Path accepts what it reads.
    for (int i = -3; i < 2; ++i) {
        l.dirs.setListIndex(i);
        QCOMPARE(l.dirs.listIndex(), i);
        const QString entry = qs(l.dirs.list(l.dirs.listIndex()));
        Lists other;
        other.dirs.setPath(sys(entry));
        QCOMPARE(qs(other.dirs.path()), entry);
    }
    QCOMPARE(errorOf([&] { l.dirs.setListIndex(-4); }), int(RunError::InvalidIndex));
    QCOMPARE(errorOf([&] { l.dirs.setListIndex(2); }), int(RunError::InvalidIndex));

    // The volume's root is the top of the chain; the highlight returns to the open folder.
    l.dirs.setPath(sys(volume));
    QCOMPARE(l.dirs.listIndex(), -1);
    QCOMPARE(qs(l.dirs.list(-1)), volume);
    QCOMPARE(errorOf([&] { (void)qs(l.dirs.list(-2)); }), int(RunError::InvalidIndex));
    QCOMPARE(qs(l.dirs.list(0)), volume + "/a");

    // Without that volume the chain goes up to "/".
    Lists plain;
    plain.dirs.setPath(sys(open));
    const int depth = int(open.count(u'/'));
    QCOMPARE(qs(plain.dirs.list(-depth - 1)), QStringLiteral("/"));
    QCOMPARE(qs(plain.dirs.list(-depth)), QStringLiteral("/") + open.section(u'/', 1, 1));
    QCOMPARE(errorOf([&] { (void)qs(plain.dirs.list(-depth - 2)); }), int(RunError::InvalidIndex));

    // Nothing open yet: no index at all.
    Lists empty;
    QCOMPARE(empty.dirs.listCount(), 0);
    QCOMPARE(errorOf([&] { (void)qs(empty.dirs.list(-1)); }), int(RunError::InvalidIndex));
    QCOMPARE(errorOf([&] { (void)qs(empty.files.list(0)); }), int(RunError::InvalidIndex));
}

void ListsTest::pathWrite() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = qs(tmp.path());
    QVERIFY(makeDirs(base + "/sub/deeper"));
    QVERIFY(makeDirs(base + "/other"));
    QVERIFY(touch(base + "/top.mp3"));
    QVERIFY(touch(base + "/sub/inSub.mp3"));
    QVERIFY(touch(base + "/sub/deeper/inDeeper.mp3"));

    Lists l;
    // What the handler sees: both lists have already moved when it runs.
    QStringList seen;
    l.dirs.onChange = [&] {
        seen.append(qs(l.dirs.path()) + u'|' + qs(l.files.path()) + u'|' +
                    files(l.files).join(u',') + u'|' + QString::number(l.dirs.listIndex()));
    };

    const struct {
        QString written;
        QString path;
        bool change;
    } steps[] = {
        {base, base, true},
        {QStringLiteral("sub"), base + "/sub", true},
        {QStringLiteral("deeper/"), base + "/sub/deeper", true},
        {QStringLiteral(".."), base + "/sub", true},
        {base + "/sub/", base + "/sub", false},
        {base + "/sub", base + "/sub", false},
        {QStringLiteral("./"), base + "/sub", false},
        {base + "//other/./", base + "/other", true},
        {QStringLiteral("../sub/deeper"), base + "/sub/deeper", true},
        {base + "/sub/./deeper/..", base + "/sub", true},
        {base + "/other/../sub/.", base + "/sub", false},
    };
    for (const auto& step : steps) {
        const qsizetype before = seen.size();
        l.dirs.setPath(sys(step.written));
        QCOMPARE(qs(l.dirs.path()), step.path);
        QCOMPARE(qs(l.files.path()), step.path);
        QCOMPARE(qs(l.dirs.list(-1)), step.path);
        QCOMPARE(seen.size() - before, qsizetype(step.change ? 1 : 0));
    }
    QCOMPARE(seen, QStringList({
                       base + u'|' + base + "|top.mp3|-1",
                       base + "/sub|" + base + "/sub|inSub.mp3|-1",
                       base + "/sub/deeper|" + base + "/sub/deeper|inDeeper.mp3|-1",
                       base + "/sub|" + base + "/sub|inSub.mp3|-1",
                       base + "/other|" + base + "/other||-1",
                       base + "/sub/deeper|" + base + "/sub/deeper|inDeeper.mp3|-1",
                       base + "/sub|" + base + "/sub|inSub.mp3|-1",
                   }));

    // Writing the open folder again after the user highlighted another entry: no change, and
    // the open folder is highlighted again.
    l.dirs.setListIndex(-2);
    l.dirs.setPath(sys(qs(l.dirs.path())));
    QCOMPARE(l.dirs.listIndex(), -1);
    QCOMPARE(seen.size(), 7);

    // Nothing open yet: a relative path is taken from the current folder, and reads back full.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(base + "/sub"));
    Lists fresh;
    const int error = errorOf([&] { fresh.dirs.setPath(sys(QStringLiteral("deeper"))); });
    QVERIFY(QDir::setCurrent(cwd));
    QCOMPARE(error, 0);
    QCOMPARE(qs(fresh.dirs.path()), base + "/sub/deeper");
    QCOMPARE(qs(fresh.dirs.list(-2)), base + "/sub");
    QCOMPARE(qs(fresh.files.path()), base + "/sub/deeper");
    QCOMPARE(fresh.changes, 1);
}

void ListsTest::failedPathWriteMovesNothing() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = qs(tmp.path());
    QVERIFY(makeDirs(base + "/keep"));
    QVERIFY(makeDirs(base + "/gone"));
    QVERIFY(touch(base + "/song.mp3"));

    Lists l;
    l.dirs.setPath(sys(base));
    QCOMPARE(qs(l.dirs.list(0)), base + "/gone");
    // Removed after it was listed: the list still offers it.
    const QString gone = qs(l.dirs.list(0));
    QVERIFY(QDir().rmdir(gone));

    const QStringList before = l.state();
    for (const QString& bad : {base + "/song.mp3", base + "/song.mp3/", base + "/missing",
                               base + "/missing/deeper", QStringLiteral("missing"), gone}) {
        QCOMPARE(errorOf([&] { l.dirs.setPath(sys(bad)); }), int(RunError::PathNotFound));
        QCOMPARE(l.state(), before);
    }
}

void ListsTest::fullListMovesNothing() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString small = qs(tmp.path()) + "/small";
    const QString big = qs(tmp.path()) + "/big";
    QVERIFY(makeDirs(small + "/sub"));
    QVERIFY(makeDirs(big + "/sub"));
    QVERIFY(touch(small + "/one.mp3"));
    QVERIFY(makeFiles(big, FileList::Capacity, "f", ".mp3"));
    QVERIFY(touch(big + "/extra.txt"));

    Lists l;
    l.dirs.setPath(sys(small));
    const QStringList atSmall = l.state();

    // "*" matches one file more than a list holds.
    QCOMPARE(errorOf([&] { l.dirs.setPath(sys(big)); }), int(RunError::OutOfMemory));
    QCOMPARE(l.state(), atSmall);
    QCOMPARE(errorOf([&] { l.dirs.setPath(sys(QStringLiteral("../big"))); }),
             int(RunError::OutOfMemory));
    QCOMPARE(l.state(), atSmall);

    // One fewer fits.
    l.files.setPattern((QStringLiteral("*.MP3")).toStdString());
    l.dirs.setPath(sys(big));
    QCOMPARE(qs(l.dirs.path()), big);
    QCOMPARE(l.changes, 2);
    QCOMPARE(l.files.listCount(), FileList::Capacity);
    QCOMPARE(qs(l.files.list(0)), QStringLiteral("f00000.mp3"));
    QCOMPARE(qs(l.files.list(FileList::Capacity - 1)), QStringLiteral("f32766.mp3"));
    QCOMPARE(errorOf([&] { (void)qs(l.files.list(FileList::Capacity)); }),
             int(RunError::InvalidIndex));
    QCOMPARE(subfolders(l.dirs), under(big, {"sub"}));

    // A pattern that would overfill the list is refused and the old one stays.
    const QStringList atBig = l.state();
    QCOMPARE(errorOf([&] { l.files.setPattern((QStringLiteral("*")).toStdString()); }),
             int(RunError::OutOfMemory));
    QCOMPARE(l.state(), atBig);
    QCOMPARE(l.files.pattern(), QStringLiteral("*.MP3"));

    l.files.setPattern((QStringLiteral("*.txt")).toStdString());
    QCOMPARE(files(l.files), QStringList{"extra.txt"});

    // The file list on its own obeys the same limit.
    FileList alone(l.cache);
    alone.setPattern((QStringLiteral("*")).toStdString());
    alone.setPath(sys(small));
    QCOMPARE(errorOf([&] { alone.setPath(sys(big)); }), int(RunError::OutOfMemory));
    QCOMPARE(qs(alone.path()), small);
    QCOMPARE(files(alone), QStringList{"one.mp3"});
}

void ListsTest::tooManySubfoldersMovesNothing() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString small = qs(tmp.path()) + "/small";
    const QString wide = qs(tmp.path()) + "/wide";
    QVERIFY(makeDirs(small));
    QVERIFY(makeDirs(wide));
    QVERIFY(touch(small + "/one.mp3"));
    QVERIFY(makeFolders(wide, FileList::Capacity + 1));

    Lists l;
    l.dirs.setPath(sys(small));
    const QStringList before = l.state();
    QCOMPARE(errorOf([&] { l.dirs.setPath(sys(wide)); }), int(RunError::OutOfMemory));
    QCOMPARE(l.state(), before);

    QVERIFY(QDir().rmdir(wide + "/d00000"));
    l.dirs.setPath(sys(wide));
    QCOMPARE(l.dirs.listCount(), FileList::Capacity);
    QCOMPARE(qs(l.dirs.list(0)), wide + "/d00001");
    QCOMPARE(l.files.listCount(), 0);
}

void ListsTest::cacheSeesChangedFolder() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = qs(tmp.path());
    QVERIFY(makeDirs(base + "/sub"));
    QVERIFY(touch(base + "/a.mp3"));

    Lists l;
    l.dirs.setPath(sys(base));
    l.dirs.setPath(sys(QStringLiteral("sub")));
    l.dirs.setPath(sys(QStringLiteral("..")));
    QCOMPARE(files(l.files), QStringList{"a.mp3"});

    // Changed at once, within the same clock tick as the listing.
    QVERIFY(touch(base + "/b.mp3"));
    QVERIFY(makeDirs(base + "/sub2"));
    l.dirs.setPath(sys(base));
    QCOMPARE(files(l.files), QStringList({"a.mp3", "b.mp3"}));
    QCOMPARE(subfolders(l.dirs), under(base, {"sub", "sub2"}));
    QCOMPARE(l.changes, 3);

    QVERIFY(QFile::remove(base + "/a.mp3"));
    l.dirs.setPath(sys(base));
    QCOMPARE(files(l.files), QStringList{"b.mp3"});

    // A folder replaced by another under the same name.
    l.dirs.setPath(sys(QStringLiteral("sub")));
    QVERIFY(QDir(base + "/sub").removeRecursively());
    QVERIFY(makeDirs(base + "/sub/new"));
    l.dirs.setPath(sys(base + "/sub"));
    QCOMPARE(subfolders(l.dirs), under(base + "/sub", {"new"}));

    // The file list set on its own sees the change too.
    QVERIFY(touch(base + "/sub/late.mp3"));
    l.files.setPath(sys(base + "/sub"));
    QCOMPARE(files(l.files), QStringList{"late.mp3"});
}

void ListsTest::driveLettering() {
    DriveList drives({"/", "/home", "/mnt/a", "/mnt/a/b"});
    QCOMPARE(drives.count(), 4);
    QCOMPARE(drives.itemText(0), QStringLiteral("c: [/]"));
    QCOMPARE(drives.itemText(1), QStringLiteral("d: [/home]"));
    QCOMPARE(drives.itemText(2), QStringLiteral("e: [/mnt/a]"));
    QCOMPARE(drives.itemText(3), QStringLiteral("f: [/mnt/a/b]"));
    QCOMPARE(qs(drives.drive()), QStringLiteral("c: [/]"));
    QCOMPARE(qs(drives.drive()).at(0), QChar(u'c'));
    QCOMPARE(qs(drives.root()), QStringLiteral("/"));

    // Letters run out at z.
    QStringList many{"/"};
    for (int i = 1; i < 30; ++i)
        many.append(QStringLiteral("/m%1").arg(i, 2, 10, QChar(u'0')));
    DriveList full(many);
    QCOMPARE(full.count(), 24);
    QCOMPARE(full.itemText(23), QStringLiteral("z: [/m23]"));
}

void ListsTest::setDrive_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive"); // empty: no drive holds it

    QTest::newRow("root") << "/"
                          << "c: [/]";
    QTest::newRow("under root") << "/usr/share"
                                << "c: [/]";
    QTest::newRow("mount point") << "/mnt/a"
                                 << "e: [/mnt/a]";
    QTest::newRow("inside") << "/mnt/a/x/y"
                            << "e: [/mnt/a]";
    QTest::newRow("longest prefix") << "/mnt/a/b/z"
                                    << "f: [/mnt/a/b]";
    QTest::newRow("prefix is not a folder") << "/mnt/ab"
                                            << "c: [/]";
    QTest::newRow("prefix of a name") << "/mnt/a/bc"
                                      << "e: [/mnt/a]";
    QTest::newRow("home") << "/home/ann/Music"
                          << "d: [/home]";
    QTest::newRow("drive text") << "f: [/mnt/a/b]"
                                << "f: [/mnt/a/b]";
    QTest::newRow("relative") << "music"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void ListsTest::setDrive() {
    QFETCH(QString, path);
    QFETCH(QString, drive);

    DriveList drives({"/", "/home", "/mnt/a", "/mnt/a/b"});
    int changes = 0;
    QString seen;
    drives.onChange = [&] {
        ++changes;
        seen = qs(drives.drive());
    };
    int userChanges = 0;
    connect(&drives, &DriveList::userChanged, this, [&] { ++userChanges; });

    if (drive.isEmpty()) {
        QVERIFY(errorOf([&] { drives.setDrive(sys(path)); }) != 0);
        QCOMPARE(qs(drives.drive()), QStringLiteral("c: [/]"));
        QCOMPARE(changes, 0);
        return;
    }
    drives.setDrive(sys(path));
    QCOMPARE(qs(drives.drive()), drive);
    const bool moved = drive != QLatin1String("c: [/]");
    QCOMPARE(changes, moved ? 1 : 0);
    if (moved)
        QCOMPARE(seen, drive); // the handler already sees the new drive
    // Written again: no change.
    drives.setDrive(sys(path));
    QCOMPARE(changes, moved ? 1 : 0);
    // And back.
    drives.setDrive(sys(QStringLiteral("/")));
    QCOMPARE(qs(drives.drive()), QStringLiteral("c: [/]"));
    QCOMPARE(changes, moved ? 2 : 0);
    // A write is not the user's pick.
    QCOMPARE(userChanges, 0);
}

void ListsTest::systemVolumesAreRealStorage() {
    const QStringList volumes = systemVolumes();
    QVERIFY(!volumes.isEmpty());
    QCOMPARE(volumes.first(), QStringLiteral("/"));
    QCOMPARE(volumes.count(QStringLiteral("/")), 1);
    for (const QString& volume : volumes) {
        for (const char* pseudo : {"/proc", "/sys", "/dev"}) {
            const QLatin1String top(pseudo);
            QVERIFY2(volume != top && !volume.startsWith(top + u'/'), qPrintable(volume));
        }
        QVERIFY2(QFileInfo(volume).isDir(), qPrintable(volume));
        QCOMPARE(volumes.count(volume), 1);
    }
    QStringList others = volumes.mid(1);
    QStringList sorted = others;
    sorted.sort();
    QCOMPARE(others, sorted);

    // Every volume gets its letter in that order.
    DriveList drives(volumes);
    QCOMPARE(qs(drives.drive()), QStringLiteral("c: [/]"));
    QCOMPARE(drives.roots(), volumes.mid(0, 24));
}

QTEST_MAIN(ListsTest)
#include "tst_lists.moc"
