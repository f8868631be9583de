// The read-ahead on its own: a walk of real trees takes every listing and file from it, in
// the walk's order, with the bytes on disc; the library reads the same from those bytes as
// from the file; the pool keeps its bounds and leaves nothing open.
#include "lists/dirlist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "main_window/qt/qtnames.h"
#include "mp3builder.h"
#include "search/descriptorbudget.h"
#include "search/fileaccess.h"
#include "search/growthpolicy.h"
#include "search/readahead.h"
#include "search/searchcommand.h"
#include "search/walkorder.h"
#include "tags_report/vbmp3library.h"
#include "windowharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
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
    NamePattern pattern{"*.MP3"};
    QStringList files;                                  // in the order read
    std::vector<std::unique_ptr<PrefetchedFile>> bytes; // what the read-ahead held of each
    int enterAtMost = std::numeric_limits<int>::max();  // folders, then it stops

    void operator()(const QString& folder) {
        if (enterAtMost-- <= 0)
            return;
        const auto entries = cache.entries(sys(folder));
        for (qsizetype left = entries->subfolders.size(); left > 0; --left)
            (*this)(folder + u'/' + qs(entries->subfolders[size_t(subfolderIndex(left))]));
        for (const std::string& name : *entries->filesMatching(pattern)) {
            files << folder + u'/' + qs(name);
            bytes.push_back(ahead ? ahead->takeFile(sys(files.last())) : nullptr);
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

// A search of `tree` from the window, reports written to `work`. `atPump` runs at every
// folder's entry with the number of folders entered before it.
Outcome search(const QString& tree, const QString& work, bool readAhead,
               const std::function<void(int, TunerakeWindow&)>& atPump,
               ReadAhead::Settings settings = {}, ReadAhead::Counts* counts = nullptr) {
    WindowHarness h({tree});
    TunerakeWindow& w = *h.window;
    w.behaviour().searchCommand().setReadAhead(readAhead);
    w.behaviour().searchCommand().setReadAheadSettings(std::move(settings));
    int entered = 0;
    w.behaviour().searchCommand().walk().pump = [&] {
        if (atPump)
            atPump(entered, w);
        ++entered;
    };
    // What the program leaves when it ends: a test's end of process returns instead.
    QByteArray report;
    QStringList texts;
    const auto snapshot = [&] {
        report = readAll(work + "/PC-c.csv");
        texts = QStringList{w.Label1->text(),    w.TagDat[0]->text(), w.TagDat[1]->text(),
                            w.TagDat[2]->text(), w.Text1->text(),     qs(w.behaviour().folderList().path()),
                            w.cmdExit->text()};
    };
    w.behaviour().setProcessEnd([&](int code) {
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
    if (counts)
        *counts = w.behaviour().searchCommand().readAheadCounts();
    return {report, texts, h.messages, h.endCodes};
}

QByteArray fileBytes(const QString& path) {
    std::ifstream in(encodeName(path).toStdString(), std::ios::binary);
    return QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// The system's requests, where the open of one file or folder, named by its last part, is
// refused, or held until the test lets it go; and where reading one file throws.
class GatedAccess : public FileAccess {
public:
    std::string gate;    // held at its open
    std::string refused; // its open fails
    std::string throws;  // reading it throws, as a reader out of memory does

    int openFolder(int base, const char* path) override {
        return opened(path, true, [&] { return FileAccess::openFolder(base, path); });
    }
    int openFile(int base, const char* path) override {
        return opened(path, false, [&] { return FileAccess::openFile(base, path); });
    }
    bool readAt(int fd, uint64_t pos, void* into, size_t n) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (fd == throwingFd_)
                throw std::bad_alloc();
        }
        return FileAccess::readAt(fd, pos, into, n);
    }

    // Until a request waits at the gate; false when none came within a minute.
    bool waitAtGate() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return atGate_ > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }
    // Until no request waits at the gate any more.
    void waitUntilPassed() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return atGate_ == 0; });
    }
    // The last parts of the folders and files opened, in order.
    std::vector<std::string> folders() {
        std::lock_guard<std::mutex> lock(mutex_);
        return folders_;
    }
    std::vector<std::string> files() {
        std::lock_guard<std::mutex> lock(mutex_);
        return files_;
    }

private:
    template <typename Open> int opened(const char* path, bool folder, Open open) {
        const std::string name = std::filesystem::path(path).filename().string();
        std::unique_lock<std::mutex> lock(mutex_);
        (folder ? folders_ : files_).push_back(name);
        if (name == refused) {
            errno = EACCES;
            return -1;
        }
        if (name == gate) {
            ++atGate_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            --atGate_;
            changed_.notify_all();
        }
        lock.unlock();
        const int fd = open();
        lock.lock();
        if (name == throws)
            throwingFd_ = fd;
        return fd;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int atGate_ = 0;
    bool released_ = false;
    int throwingFd_ = -1;
    std::vector<std::string> folders_;
    std::vector<std::string> files_;
};

// A read-ahead of `tree`, and the cache a walk takes its listings through.
struct Ahead {
    Ahead(const QString& tree, ReadAhead::Settings settings)
        : ahead(sys(tree), cache.entries(sys(tree)), NamePattern("*.MP3"), std::move(settings)) {
        cache.setSearching(true);
        cache.setSource(&ahead);
    }
    FolderCache cache;
    ReadAhead ahead;
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Builds `count` folders below `folder`, each with `files` tagged files named after the
// folder, and `depth` - 1 levels below each.
void makeTree(const QString& folder, int count, int files, int depth) {
    for (int f = 0; f < count; ++f) {
        const QString sub = folder + QStringLiteral("/%1").arg(QChar(u'a' + f));
        QVERIFY(QDir().mkpath(sub));
        const QString prefix = QFileInfo(sub).fileName() + QString::number(depth);
        for (int i = 0; i < files; ++i)
            mp3::writeFile((sub + QStringLiteral("/%1%2.mp3").arg(prefix).arg(i)).toStdString(),
                           taggedMp3(prefix.toStdString()));
        if (depth > 1)
            makeTree(sub, count, files, depth - 1);
    }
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
            const QString path = tree + u'/' + decodeName(folder);
            std::filesystem::create_directories(encodeName(path).toStdString());
            for (int i = 0; i < (std::strcmp(folder, "b") == 0 ? 19 : 3); ++i) {
                const QString file = path + QStringLiteral("/%1.mp3").arg(++n, 2, 10, QChar(u'0'));
                if (i == 9)
                    empty = file;
                mp3::writeFile(
                    encodeName(file).toStdString(),
                    file == empty ? "" : taggedMp3("t" + std::to_string(n), n % 2 ? 40000 : 0));
            }
        }
        mp3::writeFile((tree + "/skip.txt").toStdString(), "not matched");
        QVERIFY(QFile::link(tree + "/a", tree + "/link")); // no folder of the walk

        FolderCache plainCache;
        Walk plain(plainCache, nullptr);
        plain(tree);

        FolderCache cache;
        const auto start = cache.entries(sys(tree));
        ReadAhead ahead(sys(tree), start, NamePattern("*.MP3"));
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

    // The pool grows while most of the recent tasks waited on the storage, and forgets old
    // samples, so that a slow burst does not count for the rest of the search.
    void growthFollowsTheRecentWaits_data() {
        QTest::addColumn<int>("watched");
        QTest::addColumn<int>("blocked");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<int>("watchedKept");
        QTest::newRow("nothing watched") << 0 << 0 << false << 0;
        QTest::newRow("one wait alone") << 1 << 1 << false << 1;
        QTest::newRow("half waited") << 8 << 4 << true << 8;
        QTest::newRow("a few waits on a warm cache") << 40 << 3 << false << 40;
        QTest::newRow("old samples halved") << 64 << 40 << true << 32;
    }
    void growthFollowsTheRecentWaits() {
        QFETCH(int, watched);
        QFETCH(int, blocked);
        QFETCH(bool, grows);
        QFETCH(int, watchedKept);
        QCOMPARE(storageWaits({watched, blocked}), grows);
        QCOMPARE(recent({watched, blocked}).watched, watchedKept);
        // After a burst, tasks that no longer wait stop the growth.
        StorageSamples samples{watched, blocked};
        for (int i = 0; i < 4 * RecentTasks; ++i)
            samples = recent({samples.watched + 1, samples.blocked});
        QVERIFY(!storageWaits(samples));
    }

    // A request counts as a wait on the storage by its time alone: a warm cache's, even one
    // stretched by a busy machine, does not; a disc's seek or a network's answer does.
    void storageWaitsAreToldByTime_data() {
        QTest::addColumn<int>("microseconds");
        QTest::addColumn<bool>("waited");
        QTest::newRow("warm cache") << 15 << false;
        QTest::newRow("warm cache, busy machine") << 150 << false;
        QTest::newRow("a disc's seek") << 4000 << true;
        QTest::newRow("a network share") << 1000 << true;
    }
    void storageWaitsAreToldByTime() {
        QFETCH(int, microseconds);
        QFETCH(bool, waited);
        QCOMPARE(waitedOnStorage(std::chrono::microseconds(microseconds)), waited);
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
        const auto start = cache.entries(sys(tree));
        ReadAhead ahead(sys(tree), start, NamePattern("*.mp3"));
        const auto held = ahead.takeFile(sys(path));
        QVERIFY(held);
        // Its first read and last window, or a small file whole: cover art is left to the
        // library, which skips it.
        QVERIFY(held->head.size() + held->tail.size() <= 16 * 1024);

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

    // A folder the walk cannot list, or whose list would overflow, stops the read-ahead there:
    // once that is known no folder past it is listed, and no file past it is ever read; what
    // comes before it is. One reader, so that it is known before the next listing.
    void nothingPastAFolderTheWalkCannotList_data() {
        QTest::addColumn<bool>("overflows");
        QTest::newRow("a list that would overflow") << true;
        QTest::newRow("a folder that cannot be opened") << false;
    }
    void nothingPastAFolderTheWalkCannotList() {
        QFETCH(bool, overflows);
        // Walk order: "z" (whose files come before its own stop), then "m", then "a".
        for (const char* folder : {"a", "m", "z"}) {
            QVERIFY(QDir().mkpath(tree + u'/' + folder));
            mp3::writeFile((tree + u'/' + folder + u'/' + folder + "1.mp3").toStdString(),
                           taggedMp3(folder));
        }
        mp3::writeFile((tree + "/top.mp3").toStdString(), taggedMp3("top")); // read last
        if (overflows) {
            // "m" then holds one file more than a list can take.
            const std::string many = (tree + "/m").toStdString();
            for (int i = 0; i < FileList::Capacity; ++i)
                close(open((many + "/f" + std::to_string(i) + ".mp3").c_str(), O_CREAT | O_WRONLY,
                           0644));
        }
        auto access = std::make_shared<GatedAccess>();
        if (!overflows)
            access->refused = "m";
        ReadAhead::Settings settings;
        settings.access = access;
        settings.limits.fixedReaders = 1;
        Ahead a(tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        cache.entries(sys(tree + "/z"));
        QVERIFY(ahead.takeFile(sys(tree + "/z/z1.mp3")));
        ahead.waitUntilIdle();
        QVERIFY(!ahead.take(sys(tree + "/m")));
        ahead.waitUntilIdle();
        QVERIFY(contains(access->folders(), "m"));
        QVERIFY(!contains(access->folders(), "a"));
        QCOMPARE(access->files(), std::vector<std::string>{"z1.mp3"});
        QCOMPARE(ahead.counts().read, 1L);
    }

    // A task a reader finishes after the walk passed it by is dropped, not held.
    void lateTasksAreDropped() {
        for (const char* file : {"b/held.mp3", "a/a1.mp3"}) {
            QVERIFY(QDir().mkpath(QFileInfo(tree + u'/' + file).path()));
            mp3::writeFile((tree + u'/' + file).toStdString(), taggedMp3(file));
        }
        auto access = std::make_shared<GatedAccess>();
        access->gate = "held.mp3";
        ReadAhead::Settings settings;
        settings.access = access;
        settings.limits.fixedReaders = 2;
        Ahead a(tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        cache.entries(sys(tree + "/b"));
        QVERIFY(access->waitAtGate());
        // The walk goes on past b's files, as a walk stopped below b does.
        cache.entries(sys(tree + "/a"));
        QVERIFY(ahead.takeFile(sys(tree + "/a/a1.mp3")));
        access->release();
        access->waitUntilPassed();
        ahead.waitUntilIdle();
        const ReadAhead::Counts counts = ahead.counts();
        QCOMPARE(counts.read, 2L);
        QCOMPARE(counts.filesAhead, 0);
        QCOMPARE(counts.bytesAhead, size_t(0));
    }

    // Readers that find their part of the budget spent wait for a place, and each gets one as
    // soon as one is given back; the walk's thread gets the place kept for it at once.
    void descriptorBudgetWaits() {
        for (const char* name : {"x0", "x1", "x2", "x3"})
            mp3::writeFile((tree + u'/' + name).toStdString(), "x");
        const auto path = [&](const char* name) { return (tree + u'/' + name).toStdString(); };
        auto access = std::make_shared<GatedAccess>();
        access->gate = "x0";
        DescriptorBudget budget(3, *access);
        using Refusal = DescriptorBudget::Refusal;
        // One place is held by a thread whose open waits at the gate, the other by the test.
        std::thread holder([&] {
            BlockWatch watch(false);
            Refusal refusal{};
            budget.file(nullptr, path("x0").c_str(), watch, true, refusal);
        });
        QVERIFY(access->waitAtGate());
        BlockWatch watch(false);
        Refusal refusal{};
        auto mine = budget.file(nullptr, path("x1").c_str(), watch, true, refusal);
        QVERIFY(mine);
        std::atomic<int> got{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                BlockWatch unwatched(false);
                Refusal refused{};
                if (budget.file(nullptr, path("x2").c_str(), unwatched, true, refused))
                    ++got;
            });
        while (budget.waiting() < 3)
            std::this_thread::yield();
        QVERIFY(budget.file(nullptr, path("x3").c_str(), watch, false, refusal));
        mine.reset();
        access->release();
        holder.join();
        for (std::thread& waiter : waiters)
            waiter.join();
        QCOMPARE(got.load(), 3);
        QCOMPARE(budget.waits(), 3L);
        QCOMPARE(budget.peak(), 3);
        QCOMPARE(budget.open(), 0);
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
        ReadAhead::Settings settings;
        settings.limits.files = 64;
        settings.limits.descriptors = descriptors;
        Ahead a(tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        Walk walk(cache, &ahead);
        const auto entries = cache.entries(sys(tree));
        for (qsizetype i = entries->subfolders.size() - 1; i >= 75; --i)
            walk(tree + u'/' + qs(entries->subfolders[size_t(i)]));
        QCOMPARE(walk.files.size(), 75 * 4);
        QVERIFY(std::all_of(walk.bytes.begin(), walk.bytes.end(),
                            [](const auto& b) { return b != nullptr; }));
        QVERIFY(ahead.counts().peakDescriptors <= descriptors);
        ahead.stop();
        ahead.waitUntilGone();
        QCOMPARE(ahead.openDescriptors(), 0);
    }

    // While the walk takes nothing, a reader stops at each limit on what it holds: files,
    // their bytes, folders. One reader, so that only the run it is on may pass the bytes.
    void readersStopAtTheLimits_data() {
        QTest::addColumn<QString>("limit");
        QTest::newRow("files") << "files";
        QTest::newRow("bytes") << "bytes";
        QTest::newRow("folders") << "folders";
        QTest::newRow("paths planned") << "paths";
    }
    void readersStopAtTheLimits() {
        QFETCH(QString, limit);
        // "wide" is entered first; its 200 files come before the 30 folders' listings.
        QVERIFY(QDir().mkpath(tree + "/wide"));
        for (int i = 0; i < 200; ++i)
            mp3::writeFile((tree + QStringLiteral("/wide/%1.mp3").arg(i)).toStdString(),
                           taggedMp3("w", 40000));
        for (int i = 0; i < 30; ++i)
            QVERIFY(QDir().mkpath(tree + QStringLiteral("/f%1").arg(i, 2, 10, QChar(u'0'))));
        ReadAhead::Settings settings;
        settings.limits.fixedReaders = 1;
        ReadAhead::Limits& limits = settings.limits;
        if (limit == "files")
            limits.files = 16;
        if (limit == "folders")
            limits.folders = 16;
        if (limit == "bytes")
            limits.bytes = 100 * 1024;
        if (limit == "paths")
            limits.paths = 16;
        Ahead a(tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        cache.entries(sys(tree + "/wide"));
        ahead.waitUntilIdle();
        const ReadAhead::Counts counts = ahead.counts();
        if (limit == "files")
            QVERIFY(counts.peakFiles <= 16);
        if (limit == "folders")
            QVERIFY(counts.peakFolders <= 16);
        // A run may start one below the limit.
        if (limit == "paths")
            QVERIFY(counts.peakPaths < 16 + 8);
        // One run of eight files may start below the limit.
        const size_t run = 8 * size_t(fileBytes(tree + "/wide/0.mp3").size());
        if (limit == "bytes")
            QVERIFY(counts.peakBytes <= limits.bytes + run);
        QVERIFY(counts.read > 0);
    }

    // Eight readers, a start folder whose subfolders spread their looks, limits far below the
    // tree and a budget of fewer descriptors than readers: the walk gets every file in its
    // order with the bytes on disc, and nothing held ever passes the limits. Stopped at any
    // point, every reader leaves and every descriptor is closed.
    void manyReadersWithinTheirLimits_data() {
        QTest::addColumn<int>("folders");
        QTest::newRow("the whole walk") << std::numeric_limits<int>::max();
        QTest::newRow("stopped at the second folder") << 2;
        QTest::newRow("stopped after 7 folders") << 7;
        QTest::newRow("stopped after 30 folders") << 30;
    }
    void manyReadersWithinTheirLimits() {
        QFETCH(int, folders);
        makeTree(tree, 4, 2, 3);
        FolderCache plainCache;
        Walk plain(plainCache, nullptr);
        plain.enterAtMost = folders;
        plain(tree);

        ReadAhead::Settings settings;
        settings.limits.fixedReaders = 8;
        settings.limits.files = 16;
        settings.limits.bytes = 64 * 1024;
        settings.limits.folders = 6;
        settings.limits.descriptors = 4;
        Ahead a(tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        Walk walk(cache, &ahead);
        walk.enterAtMost = folders;
        walk(tree);
        const ReadAhead::Counts counts = ahead.counts();
        ahead.stop();
        ahead.waitUntilGone();
        QCOMPARE(ahead.openDescriptors(), 0);

        QCOMPARE(walk.files, plain.files);
        for (qsizetype i = 0; i < walk.files.size(); ++i) {
            if (const PrefetchedFile* held = walk.bytes[size_t(i)].get())
                QCOMPARE(QByteArray(reinterpret_cast<const char*>(held->head.data()),
                                    qsizetype(held->head.size())),
                         fileBytes(walk.files[i]));
        }
        QCOMPARE(counts.peakReaders, 8);
        QVERIFY(counts.spreads > 0);
        QVERIFY(counts.peakFolders <= settings.limits.folders);
        QVERIFY(counts.peakFiles <= settings.limits.files);
        QVERIFY(counts.peakDescriptors <= settings.limits.descriptors);
        // Bytes: a run of eight small files a reader, and one the walk runs, past the limit.
        const size_t file = size_t(fileBytes(plain.files.front()).size());
        QVERIFY(counts.peakBytes <= settings.limits.bytes + 9 * 8 * file);
    }

    // Cancel, and closing the window, end the search at once while a reader waits on a request
    // ahead of the walk that the storage does not answer: the search lets it go.
    void cancelAndCloseNeverWaitOnStorage_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("close");
        QTest::newRow("a file's open, Cancel") << "held.mp3" << false;
        QTest::newRow("a folder's open, Cancel") << "0held" << false;
        QTest::newRow("a file's open, closing the window") << "held.mp3" << true;
    }
    void cancelAndCloseNeverWaitOnStorage() {
        QFETCH(QString, held);
        QFETCH(bool, close);
        makeTree(tree, 4, 2, 2);
        // The folder the walk enters last.
        QVERIFY(QDir().mkpath(tree + "/0held"));
        mp3::writeFile((tree + "/0held/held.mp3").toStdString(), taggedMp3("held"));
        const QString work = dir->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QDir::setCurrent(work);
        auto access = std::make_shared<GatedAccess>();
        access->gate = held.toStdString();
        ReadAhead::Settings settings;
        settings.access = access;
        settings.limits.fixedReaders = 4;
        // Lets the request go after a minute, should the search wait for it: the test then
        // fails instead of hanging.
        std::promise<void> ended;
        std::thread watchdog([&access, done = ended.get_future()] {
            if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout)
                access->release();
        });
        bool reached = false;
        bool releasedAtClose = true;
        const Outcome outcome = search(
            tree, work, true,
            [&](int entered, TunerakeWindow& w) {
                if (entered != 2)
                    return;
                reached = access->waitAtGate();
                if (close) {
                    w.close();
                    releasedAtClose = access->released();
                } else {
                    w.cmdExit->click();
                }
            },
            settings);
        const bool releasedAtEnd = access->released();
        ended.set_value();
        watchdog.join();
        access->release();
        access->waitUntilPassed();
        QVERIFY(reached);
        QVERIFY(!releasedAtEnd || close);
        if (close) {
            QVERIFY(!releasedAtClose);
            QCOMPARE(outcome.endCodes.value(0), 0);
        }
    }

    // A thread the system refuses, a reader out of memory and a process with few descriptors
    // left give the search it gives without the read-ahead.
    void faultsAheadAreMisses_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no thread") << "no thread";
        QTest::newRow("one thread, then none") << "one thread";
        QTest::newRow("a reader out of memory") << "bad_alloc";
        QTest::newRow("a low descriptor limit") << "descriptors";
    }
    void faultsAheadAreMisses() {
        QFETCH(QString, fault);
        makeTree(tree, 4, 3, 2);
        const QString work = dir->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QDir::setCurrent(work);
        auto access = std::make_shared<GatedAccess>();
        ReadAhead::Settings settings;
        settings.access = access;
        settings.limits.fixedReaders = 4;
        if (fault.endsWith("thread")) {
            const int allowed = fault == "one thread" ? 1 : 0;
            settings.startThread = [allowed, started = std::make_shared<std::atomic<int>>(0)](
                                       std::function<void()> work) {
                if ((*started)++ >= allowed)
                    throw std::system_error(EAGAIN, std::generic_category());
                std::thread(std::move(work)).detach();
            };
        }
        if (fault == "bad_alloc")
            access->throws = "b11.mp3";
        rlimit usual{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &usual), 0);
        if (fault == "descriptors") {
            // Room for the walk and a budget of a few descriptors: far fewer than the readers.
            rlimit low = usual;
            low.rlim_cur =
                rlim_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                     std::filesystem::directory_iterator()) +
                       24);
            QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        }
        ReadAhead::Counts counts;
        const Outcome without = search(tree, work, false, {});
        const Outcome with = search(tree, work, true, {}, settings, &counts);
        setrlimit(RLIMIT_NOFILE, &usual);
        QCOMPARE(with, without);
        QCOMPARE(without.report.count('\n'), 5 + 4 * 3 + 16 * 3);
        if (fault == "no thread")
            QCOMPARE(counts.peakReaders, 0);
        if (fault == "descriptors") {
            QVERIFY(counts.filesTaken > 0);
            QVERIFY(counts.peakDescriptors <= 8);
        }
    }

    // A search from the window takes every folder below the start and every file from the
    // read-ahead.
    void searchTakesItsReadsFromTheReadAhead() {
        makeTree(tree, 3, 4, 2);
        const QString work = dir->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QDir::setCurrent(work);
        ReadAhead::Counts counts;
        const Outcome outcome = search(tree, work, true, {}, {}, &counts);
        QCOMPARE(outcome.report.count('\n'), 5 + 12 * 4);
        QCOMPARE(counts.filesTaken, 12L * 4);
        QCOMPARE(counts.listingsTaken, 12L);
        QCOMPARE(counts.misses, 0L);
    }

    // A file replaced by another after its head was read ahead: our library reads the rest
    // from the file only while it is the one the head came from, else it reads the new one
    // whole; the row is that of one version, never a mix.
    void heldBytesAndTheFileAgree_data() {
        QTest::addColumn<size_t>("newCover");
        QTest::newRow("the same size") << size_t(400000);
        QTest::newRow("another size") << size_t(300000);
    }
    void heldBytesAndTheFileAgree() {
        QFETCH(size_t, newCover);
        // The artist and comment stand after the cover, past what is read ahead.
        const auto version = [](const std::string& v, size_t cover) {
            return mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Latin1, "T" + v), mp3::picture(cover),
                                  mp3::text("TPE1", mp3::Enc::Latin1, "A" + v),
                                  mp3::comment(mp3::Enc::Latin1, "", "C" + v)}) +
                   mp3::frames(3);
        };
        const QString path = tree + "/target.mp3";
        mp3::writeFile(path.toStdString(), version("1", 400000));
        FolderCache cache;
        const auto start = cache.entries(sys(tree));
        ReadAhead ahead(sys(tree), start, NamePattern("*.mp3"));
        const auto held = ahead.takeFile(sys(path));
        QVERIFY(held);
        QVERIFY(held->head.size() < 400000);
        mp3::writeFile((tree + "/new.part").toStdString(), version("2", newCover));
        std::filesystem::rename((tree + "/new.part").toStdString(), path.toStdString());

        Vbmp3Library library;
        const QByteArray name = QFile::encodeName(path);
        OpenInfo fromFile{}, fromBytes{};
        TagInfo tagFromFile{}, tagFromBytes{};
        QVERIFY(library.open(name.constData(), &fromFile));
        QVERIFY(library.getTagInfo(&tagFromFile));
        const Vbmp3Bytes bytes = vbmp3Bytes(*held);
        QVERIFY(library.openBytes(name.constData(), &bytes, &fromBytes));
        QVERIFY(library.getTagInfo(&tagFromBytes));
        library.close();
        QCOMPARE(QByteArray(fromBytes.title), QByteArray("T2"));
        QCOMPARE(QByteArray(tagFromBytes.artist), QByteArray("A2"));
        QCOMPARE(std::memcmp(&fromFile, &fromBytes, sizeof fromFile), 0);
        QCOMPARE(std::memcmp(&tagFromFile, &tagFromBytes, sizeof tagFromFile), 0);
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
        std::function<void(int, TunerakeWindow&)> atFirstFolder;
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
            atFirstFolder = [&](int entered, TunerakeWindow&) {
                if (entered == 0)
                    std::filesystem::rename(gone, kept);
            };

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
