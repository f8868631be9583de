// The read-ahead on its own: a walk of real trees takes every listing and file from it, in
// the walk's order, with the bytes on disc; the library reads the same from those bytes as
// from the file; the pool keeps its bounds and leaves nothing open.
#include "main_window/codepage.h"
#include "main_window/dirlist.h"
#include "main_window/filelist.h"
#include "main_window/folderlisting.h"
#include "mp3builder.h"
#include "search/readahead.h"
#include "search/searchcommand.h"
#include "search/walkorder.h"
#include "tags_report/vbmp3library.h"
#include "windowharness.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string taggedMp3(const std::string& title, size_t cover = 0) {
    std::vector<mp3::Frame> frames{mp3::text("TIT2", mp3::Enc::Utf8, title),
                                   mp3::text("TPE1", mp3::Enc::Utf8, "Artist")};
    if (cover)
        frames.push_back(mp3::picture(cover));
    return mp3::id3v2(3, frames) + mp3::frames(3) + mp3::ape({{"Comment", "from the tail"}}) +
           mp3::id3v1({"v1", "v1", "", "", ""});
}

// Walks `folder` as the folder walk does: subfolders from the last, then the files.
struct Walk {
    Walk(FolderCache& cache, ReadAhead* ahead) : cache(cache), ahead(ahead) {}
    FolderCache& cache;
    ReadAhead* ahead;
    NamePattern pattern{QStringLiteral("*.MP3")};
    QStringList files;                                  // in the order read
    std::vector<std::unique_ptr<PrefetchedFile>> bytes; // what the read-ahead held of each

    void operator()(const QString& folder) {
        const auto entries = cache.entries(folder);
        for (qsizetype left = entries->subfolders.size(); left > 0; --left)
            (*this)(folder + u'/' + entries->subfolders[subfolderIndex(left)]);
        for (const QString& name : entries->filesMatching(pattern)) {
            files << folder + u'/' + name;
            bytes.push_back(ahead ? ahead->takeFile(CodePage::encodeName(files.last())) : nullptr);
        }
    }
};

// What a search leaves behind: the report (its time of day left out), the window's texts,
// the messages and how the program ended.
struct Outcome {
    QByteArray report;
    QStringList texts;
    QStringList messages;
    QList<int> endCodes;
    bool operator==(const Outcome&) const = default;
};

Outcome search(const QString& tree, const QString& work, bool readAhead,
               const std::function<void()>& atFirstFolder) {
    WindowHarness h({tree});
    TunerakeMain& w = *h.window;
    w.searchCommand().setReadAhead(readAhead);
    bool first = true;
    w.searchCommand().walk().pump = [&] {
        if (std::exchange(first, false) && atFirstFolder)
            atFirstFolder();
    };
    // What the program leaves when it ends: a test's end of process returns instead.
    QByteArray report;
    QStringList texts;
    const auto snapshot = [&] {
        report = readAll(work + "/PC-c.csv");
        texts = QStringList{w.Label1->text(),    w.TagDat[0]->text(), w.TagDat[1]->text(),
                            w.TagDat[2]->text(), w.Text1->text(),     w.dirList->path(),
                            w.cmdExit->text()};
    };
    w.setProcessEnd([&](int code) {
        if (h.endCodes.isEmpty())
            snapshot();
        h.endCodes.append(code);
    });
    w.Text1->setText(QStringLiteral("PC"));
    w.show();
    w.cmdSearch->click();
    if (h.endCodes.isEmpty())
        snapshot();
    const qsizetype line2 = report.indexOf('\n') + 1;
    report.remove(line2, report.indexOf('\n', line2) - line2);
    return {report, texts, h.messages, h.endCodes};
}

QByteArray fileBytes(const QString& path) {
    std::ifstream in(CodePage::encodeName(path).toStdString(), std::ios::binary);
    return QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

} // namespace

class ReadAheadTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        tree = dir->filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree));
    }
    void cleanup() {
        // Qt cannot name a folder whose name is not UTF-8.
        std::filesystem::remove_all(QFile::encodeName(dir->path()).toStdString());
    }

    // Every folder and file comes from the read-ahead, in the walk's order, holding the
    // file's first and last bytes; folders that are no part of the walk are never read. A file
    // it cannot read (an empty one, amid a folder of many) is the walk's to read.
    void walkTakesEverythingFromIt() {
        int n = 0;
        QString empty;
        for (const char* folder : {"a", "a/x", "a/y", "b", "c/d/e", "\xe9t\xe9"}) {
            const QString path = tree + u'/' + CodePage::decodeName(folder);
            std::filesystem::create_directories(CodePage::encodeName(path).toStdString());
            for (int i = 0; i < (std::strcmp(folder, "b") == 0 ? 19 : 3); ++i) {
                const QString file = path + QStringLiteral("/%1.mp3").arg(++n, 2, 10, QChar(u'0'));
                if (i == 9)
                    empty = file;
                mp3::writeFile(
                    CodePage::encodeName(file).toStdString(),
                    file == empty ? "" : taggedMp3("t" + std::to_string(n), n % 2 ? 40000 : 0));
            }
        }
        mp3::writeFile((tree + "/skip.txt").toStdString(), "not matched");
        QVERIFY(QFile::link(tree + "/a", tree + "/link")); // no folder of the walk

        FolderCache plainCache;
        Walk plain(plainCache, nullptr);
        plain(tree);

        FolderCache cache;
        const auto start = cache.entries(tree);
        ReadAhead ahead(tree, start, NamePattern(QStringLiteral("*.MP3")));
        cache.setSearching(true);
        cache.setSource(&ahead);
        Walk walk(cache, &ahead);
        walk(tree);

        QCOMPARE(walk.files, plain.files);
        QCOMPARE(walk.files.size(), n);
        const ReadAhead::Counts counts = ahead.counts();
        QCOMPARE(counts.filesTaken, long(n - 1));
        QCOMPARE(counts.misses, 1L);
        QCOMPARE(counts.listingsTaken, 8L); // every folder below the start
        QCOMPARE(cache.reads(), 1L);        // the start folder, before the read-ahead
        for (qsizetype i = 0; i < walk.files.size(); ++i) {
            const PrefetchedFile* held = walk.bytes[size_t(i)].get();
            QCOMPARE(!held, walk.files[i] == empty);
            if (!held)
                continue;
            const QByteArray disc = fileBytes(walk.files[i]);
            QCOMPARE(held->size, uint64_t(disc.size()));
            QVERIFY(held->head.size() >= 4096 || held->head.size() == held->size);
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(held->head.data()),
                                qsizetype(held->head.size())),
                     disc.left(qsizetype(held->head.size())));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(held->tail.data()),
                                qsizetype(held->tail.size())),
                     disc.right(qsizetype(held->tail.size())));
        }
        ahead.stop();
        ahead.waitUntilGone();
        QCOMPARE(ahead.openDescriptors(), 0);
    }

    // Our library reads the same from the bytes held as from the file: tags in the head, tags
    // in the tail, a big cover whose rest it reads from the file, and files that are no MP3.
    void libraryReadsTheSameFromBytes_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("tags at both ends") << QByteArray::fromStdString(taggedMp3("both"));
        QTest::newRow("cover past the head")
            << QByteArray::fromStdString(taggedMp3("cover", 400000));
        QTest::newRow("junk before the stream") << QByteArray::fromStdString(
            mp3::noise(20000) + mp3::frames(4) + mp3::id3v1({"t", "a", "", "", "c"}));
        QTest::newRow("no audio") << QByteArray::fromStdString(mp3::png(9000));
        QTest::newRow("tiny") << QByteArray("ID3");
    }
    void libraryReadsTheSameFromBytes() {
        QFETCH(QByteArray, content);
        const QString path = tree + "/f.mp3";
        mp3::writeFile(path.toStdString(), content.toStdString());
        FolderCache cache;
        const auto start = cache.entries(tree);
        ReadAhead ahead(tree, start, NamePattern(QStringLiteral("*.mp3")));
        const auto held = ahead.takeFile(QFile::encodeName(path));
        QVERIFY(held);

        Vbmp3Library library;
        OpenInfo fromFile{}, fromBytes{};
        TagInfo tagFromFile{}, tagFromBytes{};
        const QByteArray name = QFile::encodeName(path);
        const int16_t opened = library.open(name.constData(), &fromFile);
        const int16_t tagged = library.getTagInfo(&tagFromFile);
        const Vbmp3Bytes bytes = vbmp3Bytes(*held);
        QCOMPARE(library.openBytes(name.constData(), &bytes, &fromBytes), opened);
        QCOMPARE(library.getTagInfo(&tagFromBytes), tagged);
        library.close();
        QCOMPARE(std::memcmp(&fromFile, &fromBytes, sizeof fromFile), 0);
        QCOMPARE(std::memcmp(&tagFromFile, &tagFromBytes, sizeof tagFromFile), 0);
    }

    // A folder the walk cannot list stops the read-ahead there: what comes after it in the
    // walk's order is not read; what comes before is.
    void nothingPastAFolderTheWalkCannotList() {
        // Walk order: "z" (whose files come before its own stop), then "m", then "a".
        for (const char* folder : {"a", "m", "z"}) {
            QVERIFY(QDir().mkpath(tree + u'/' + folder));
            mp3::writeFile((tree + u'/' + folder + "/1.mp3").toStdString(), taggedMp3(folder));
        }
        // "m" holds one file more than a list can take.
        const std::string many = (tree + "/m").toStdString();
        for (int i = 0; i < FileList::Capacity; ++i)
            close(
                open((many + "/f" + std::to_string(i) + ".mp3").c_str(), O_CREAT | O_WRONLY, 0644));

        FolderCache cache;
        const auto start = cache.entries(tree);
        ReadAhead ahead(tree, start, NamePattern(QStringLiteral("*.MP3")));
        cache.setSearching(true);
        cache.setSource(&ahead);
        cache.entries(tree + "/z");
        QVERIFY(ahead.takeFile(QFile::encodeName(tree + "/z/1.mp3")));
        // The pool has had time to list "m" and stop there.
        QTest::qWait(300);
        QVERIFY(!ahead.take(QFile::encodeName(tree + "/m")));
        QTest::qWait(100);
        QCOMPARE(ahead.counts().read, 1L); // "z/1.mp3" alone
    }

    // Many folders and files: the pool never holds more descriptors than its budget, and
    // stopping it mid-walk joins every thread and closes every descriptor.
    void boundedAndStoppedMidWalk_data() {
        QTest::addColumn<int>("descriptors");
        QTest::newRow("the usual budget") << 64;
        QTest::newRow("a budget the walk and a reader wait for") << 4;
    }
    void boundedAndStoppedMidWalk() {
        QFETCH(int, descriptors);
        for (int f = 0; f < 150; ++f) {
            const QString folder = tree + QStringLiteral("/%1").arg(f, 3, 10, QChar(u'0'));
            QVERIFY(QDir().mkpath(folder + "/inner"));
            for (int i = 0; i < 4; ++i)
                mp3::writeFile((folder + QStringLiteral("/inner/%1.mp3").arg(i)).toStdString(),
                               taggedMp3("x"));
        }
        FolderCache cache;
        const auto start = cache.entries(tree);
        ReadAhead::Settings settings;
        settings.limits.files = 64;
        settings.limits.descriptors = descriptors;
        ReadAhead ahead(tree, start, NamePattern(QStringLiteral("*.MP3")), settings);
        cache.setSearching(true);
        cache.setSource(&ahead);
        Walk walk(cache, &ahead);
        const auto entries = cache.entries(tree);
        for (qsizetype i = entries->subfolders.size() - 1; i >= 75; --i)
            walk(tree + u'/' + entries->subfolders[i]);
        QCOMPARE(walk.files.size(), 75 * 4);
        QVERIFY(std::all_of(walk.bytes.begin(), walk.bytes.end(),
                            [](const auto& b) { return b != nullptr; }));
        QVERIFY(ahead.counts().peakDescriptors <= descriptors);
        ahead.stop();
        ahead.waitUntilGone();
        QCOMPARE(ahead.openDescriptors(), 0);
    }

    // Every report, count, label and message is the same with the read-ahead and without it,
    // on trees with what real trees hold.
    void sameSearchWithAndWithout_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("links and names") << "names";
        QTest::newRow("a full list") << "full";
        QTest::newRow("a folder removed during the walk") << "removed";
    }
    void sameSearchWithAndWithout() {
        QFETCH(QString, kind);
        const std::string root = QFile::encodeName(tree).toStdString();
        std::function<void()> atFirstFolder;
        for (const char* folder : {"/a/b/c", "/Caf\xe9/\x83\x41\x83\x6a", "/d", "/e/f"})
            std::filesystem::create_directories(root + folder);
        int n = 0;
        for (const char* file :
             {"/a/1.mp3", "/a/b/c/2.MP3", "/Caf\xe9/Mot\xf6rhead.mp3",
              "/Caf\xe9/\x83\x41\x83\x6a/\x8b\xc8.mp3", "/d/x.mp3", "/e/f/y.mp3", "/top.mp3"}) {
            ++n;
            mp3::writeFile(root + file, taggedMp3("t" + std::to_string(n), n % 3 ? 0 : 50000));
        }
        mp3::writeFile(root + "/d/untagged.mp3", mp3::frames(3));
        mp3::writeFile(root + "/d/text.mp3", "no audio");
        QVERIFY(QFile::link(tree + "/a", tree + "/d/loop"));
        QVERIFY(QFile::link(tree + "/top.mp3", tree + "/e/link.mp3"));
        if (kind == "full") {
            const std::string many = root + "/a/many"; // the last folder the walk enters
            std::filesystem::create_directories(many);
            for (int i = 0; i <= FileList::Capacity; ++i)
                close(open((many + "/" + std::to_string(i) + ".mp3").c_str(), O_CREAT | O_WRONLY,
                           0644));
        }
        const QString work = dir->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QDir::setCurrent(work);
        // Removed at the start folder's entry, before the walk or the read-ahead went in.
        const std::string gone = root + "/d";
        const std::string kept = dir->filePath(QStringLiteral("d")).toStdString();
        if (kind == "removed")
            atFirstFolder = [&] { std::filesystem::rename(gone, kept); };

        const Outcome without = search(tree, work, false, atFirstFolder);
        if (kind == "removed")
            std::filesystem::rename(kept, gone);
        const Outcome with = search(tree, work, true, atFirstFolder);
        QCOMPARE(with.report, without.report);
        QCOMPARE(with.texts, without.texts);
        QCOMPARE(with.messages, without.messages);
        QCOMPARE(with.endCodes, without.endCodes);
        QCOMPARE(without.messages.size(), kind == "names" ? 0 : 1);
        QVERIFY(without.report.count('\n') > (kind == "names" ? 10 : 5));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString tree;
};

QTEST_MAIN(ReadAheadTest)
#include "tst_readahead.moc"
