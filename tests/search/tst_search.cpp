#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "search/searchcommand.h"
#include "search/searchwindow.h"
#include "tags_report/runerror.h"
#include "windowharness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Header = "Machine,Drive,Time\r\n";

// The report's lines after the five header lines.
QList<QByteArray> rowsOf(const QString& reportPath) {
    return reportRows(readAll(reportPath));
}

QByteArray lastField(const QByteArray& row) {
    return row.mid(row.lastIndexOf(',') + 1);
}

// The search's side of the window and nothing more: the walk and the Search command run on it
// without the real window.
class PlainWindow : public SearchWindow {
public:
    PlainWindow() : cache_(std::make_shared<FolderCache>()), dirs_(cache_), files_(cache_) {
        dirs_.setFollower(&files_);
        files_.setPattern("*.mp3");
    }

    DirList& folderList() override { return dirs_; }
    FileList& fileList() override { return files_; }
    std::string machineName() const override { return "Plain"; }
    std::string driveText() const override { return "c: [/]"; }
    std::string filePattern() const override { return "*.MP3"; }
    void searchBegins() override { events << QStringLiteral("begins"); }
    void searchEnds() override { events << QStringLiteral("ends"); }
    void pumpEvents() override {
        entered << qs(dirs_.path());
        if (onPump)
            onPump();
    }
    void endPumping() override {}
    void showFoundCount() override { counts << foundCount; }
    void showMessage(const std::string& text) override { events << QString::fromStdString(text); }
    void endAtOnce(int exitCode) override { events << QStringLiteral("end %1").arg(exitCode); }
    void showOpenFailure(const std::string& path) override {
        events << QString::fromStdString(path);
    }
    void showTags(const CodePage&, std::string_view title, std::string_view,
                  std::string_view) override {
        titles << QString::fromUtf8(title.data(), qsizetype(title.size()));
    }

    std::unique_ptr<SearchCommand> command;
    std::function<void()> onPump;
    QStringList entered;
    QStringList events;
    QStringList titles;
    QList<int32_t> counts;

private:
    std::shared_ptr<FolderCache> cache_;
    DirList dirs_;
    FileList files_;
};

// A file-size limit on this process for a while: the report's next write fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

} // namespace

class SearchTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        work = dir->filePath(QStringLiteral("work"));
        tree = dir->filePath(QStringLiteral("tree"));
        QDir().mkpath(work);
        QDir().mkpath(tree);
        QDir::setCurrent(work);
    }

    // The two traced walks: folders entered (each with its pump) and files read, in order,
    // with a Cancel (a click, or Escape) delivered at the entry of a given folder.
    void traces_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("cancelAt");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QStringList>("entered");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QString>("listEndsOn");
        const QStringList sabc{"S", "S/A", "S/B", "S/B/C"};
        QTest::newRow("whole walk")
            << sabc << QString() << false << QStringList{"S", "S/B", "S/B/C", "S/A"}
            << QStringList{"S/B/C", "S/B", "S/A", "S"} << "S";
        QTest::newRow("cancel at C") << sabc << "S/B/C" << false << QStringList{"S", "S/B", "S/B/C"}
                                     << QStringList{"S/B/C"} << "S/B/C";
        QTest::newRow("Escape at C") << sabc << "S/B/C" << true << QStringList{"S", "S/B", "S/B/C"}
                                     << QStringList{"S/B/C"} << "S/B/C";
        QTest::newRow("cancel at D")
            << QStringList{"S", "S/A", "S/B", "S/B/C", "S/B/C/D"} << "S/B/C/D" << false
            << QStringList{"S", "S/B", "S/B/C", "S/B/C/D"} << QStringList{"S/B/C/D", "S"} << "S";
        QTest::newRow("cancel at the start")
            << sabc << "S" << false << QStringList{"S"} << QStringList{} << "S";
        QTest::newRow("cancel one level down")
            << sabc << "S/B" << false << QStringList{"S", "S/B"} << QStringList{} << "S/B";
    }
    void traces() {
        QFETCH(QStringList, folders);
        QFETCH(QString, cancelAt);
        QFETCH(bool, byEscape);
        QFETCH(QStringList, entered);
        QFETCH(QStringList, read);
        QFETCH(QString, listEndsOn);
        for (const QString& folder : folders) {
            QVERIFY(QDir(tree).mkpath(folder));
            writeTaggedMp3(tree + u'/' + folder + u'/' + folder.section(u'/', -1) + ".mp3",
                           folder.toStdString());
        }
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.behaviour().folderList().setPath(sys(tree + QStringLiteral("/S")));
        QStringList seen;
        DirSearch& walk = w.behaviour().searchCommand().walk();
        walk.pump = [&] {
            const QString folder = qs(w.behaviour().folderList().path()).mid(tree.size() + 1);
            seen.append(folder);
            if (folder == cancelAt && byEscape)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (folder == cancelAt)
                w.cmdExit->click();
            QCoreApplication::processEvents();
        };
        w.cmdSearch->click();

        QCOMPARE(seen, entered);
        QStringList files;
        for (const QByteArray& row : rowsOf(work + QStringLiteral("/Default-c.csv"))) {
            const QString path = QString::fromUtf8(lastField(row));
            files.append(path.mid(tree.size() + 1).section(u'/', 0, -2));
        }
        QCOMPARE(files, read);
        QCOMPARE(w.behaviour().foundCount, read.size());
        QCOMPARE(qs(w.behaviour().folderList().path()), tree + u'/' + listEndsOn);
        QCOMPARE(qs(w.behaviour().fileList().path()), qs(w.behaviour().folderList().path()));
        // Done, stopped or not.
        QVERIFY(!w.cmdSearch->isVisible() && !w.cmdSearch->isVisibleTo(&w));
        QCOMPARE(w.cmdExit->text(), TunerakeWindow::ExitCaption);
        QCOMPARE(w.behaviour().searchFlag, cancelAt.isEmpty() ? -1 : 0);
        QVERIFY(h.endCodes.isEmpty());
        QVERIFY(h.messages.isEmpty());
    }

    void wholeSearchReportAndWindow() {
        QDir(tree).mkpath(QStringLiteral("music/Ünï"));
        writeTaggedMp3(tree + "/b.mp3", "Title B", "Artist B", "");
        writeTaggedMp3(tree + "/music/Ünï/a.MP3", "ノラクの歌", "アーティスト",
                       "コメント, quoted \"x\"");
        // Opens, but carries no tag: the failure row.
        mp3::writeFile(QFile::encodeName(tree + "/music/tagless.mp3").toStdString(),
                       mp3::frames(4));
        // Not MPEG audio: counted, no row, its path in the machine-name box.
        mp3::writeFile(QFile::encodeName(tree + "/music/text.mp3").toStdString(), "just text");
        mp3::writeFile(QFile::encodeName(tree + "/music/skip.txt").toStdString(), "not matched");

        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        w.Text1->setText(QStringLiteral("PC1"));
        w.show();
        w.cmdSearch->click();

        const QByteArray report = readAll(work + QStringLiteral("/PC1-c.csv"));
        QVERIFY(report.startsWith(Header + "PC1,c,"));
        QVERIFY(report.contains("\r\n\r\nArtist,Title,FileName,Comment,PathName\r\n\r\n"));
        const QList<QByteArray> expected{
            "アーティスト,ノラクの歌,(a.MP3),\"コメント, quoted \"\"x\"\"\"," +
                (tree + "/music/Ünï/a.MP3").toUtf8(),
            " , , , , ",
            "Artist B,Title B,(b.mp3),," + (tree + "/b.mp3").toUtf8(),
        };
        QCOMPARE(rowsOf(work + QStringLiteral("/PC1-c.csv")), expected);
        QVERIFY(report.endsWith("\r\n"));

        QCOMPARE(w.behaviour().foundCount, 4);
        QCOMPARE(w.Label1->text(), QStringLiteral(" 4個発見   "));
        QCOMPARE(w.TagDat[0]->text(), QStringLiteral("Title Title B"));
        QCOMPARE(w.TagDat[1]->text(), QStringLiteral("Artist Artist B"));
        QCOMPARE(w.TagDat[2]->text(), QStringLiteral("Comment "));
        QCOMPARE(w.Text1->text(), tree + "/music/text.mp3");
        QVERIFY(!w.cmdSearch->isVisible());
        QVERIFY(w.dirList->isEnabled() && w.drvList->isEnabled());
        QCOMPARE(w.cmdExit->text(), TunerakeWindow::ExitCaption);
        QCOMPARE(qs(w.behaviour().fileList().pattern()), QStringLiteral("*.MP3"));
        QCOMPARE(qs(w.behaviour().folderList().path()), tree);
    }

    // Wherever the search was started from, Enter, Space, letters and Alt+X typed during it
    // neither stop it nor reach the machine name, and the focus never lands on Cancel.
    void keysDuringTheSearch_data() {
        QTest::addColumn<int>("startedFrom");
        QTest::newRow("Search button") << 0;
        QTest::newRow("folder list") << 1;
        QTest::newRow("machine name") << 2;
    }
    void keysDuringTheSearch() {
        QFETCH(int, startedFrom);
        // The walk enters "b" first: its file fails, and its path takes the machine name's place.
        QDir(tree).mkpath(QStringLiteral("a"));
        QDir(tree).mkpath(QStringLiteral("b"));
        writeTaggedMp3(tree + "/a/ok.mp3", "OK");
        mp3::writeFile(QFile::encodeName(tree + "/b/text.mp3").toStdString(), "just text");
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* start = std::array<QWidget*, 3>{w.cmdSearch, w.dirList, w.Text1}[startedFrom];
        start->setFocus();
        int folders = 0;
        QList<QWidget*> focused;
        w.behaviour().searchCommand().walk().pump = [&] {
            ++folders;
            QWidget* focus = QApplication::focusWidget();
            focused << focus;
            QTest::keyClick(focus, Qt::Key_Return);
            QTest::keyClick(focus, Qt::Key_Space);
            QTest::keyClicks(focus, QStringLiteral("x"));
            QTest::keyClick(focus, Qt::Key_X, Qt::AltModifier);
            // An access key presses its button a moment later, perhaps after the search.
            QTest::keyClick(focus, Qt::Key_S, Qt::AltModifier);
            QTest::qSleep(10); // the window takes input only every few milliseconds
            w.behaviour().pumpEvents();
        };
        QTest::keyClick(start, Qt::Key_Return);
        QTest::qWait(300);
        QCOMPARE(folders, 3);
        QCOMPARE(w.behaviour().foundCount, 2);
        QCOMPARE(rowsOf(work + "/Default-c.csv").size(), 1);
        QCOMPARE(w.Text1->text(), tree + "/b/text.mp3");
        QVERIFY(!focused.contains(w.cmdExit));
        QVERIFY(!focused.contains(nullptr));
        QVERIFY(h.messages.isEmpty());
        QVERIFY(h.endCodes.isEmpty());
        // Done: the box takes typing again.
        QVERIFY(!w.Text1->isReadOnly());
    }

    void highlightedFolderIsOnlyOpened_data() {
        QTest::addColumn<bool>("earlierCatalogue");
        QTest::newRow("earlier catalogue") << true;
        QTest::newRow("none yet") << false;
    }
    void highlightedFolderIsOnlyOpened() {
        QFETCH(bool, earlierCatalogue);
        QDir(tree).mkpath(QStringLiteral("sub/deeper"));
        writeTaggedMp3(tree + "/sub/x.mp3", "X");
        const QString catalogue = work + "/Default-c.csv";
        const QByteArray earlier = "Machine,Drive,Time\r\nDefault,c,9:00:00\r\n\r\n"
                                   "Artist,Title,FileName,Comment,PathName\r\n\r\n"
                                   "A,T,(f.mp3),C,/f.mp3\r\n";
        if (earlierCatalogue) {
            QFile file(catalogue);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.behaviour().folderList().setListIndex(0);
        w.cmdSearch->click();
        QCOMPARE(qs(w.behaviour().folderList().path()), tree + "/sub");
        // Into "deeper" and back up by keys, as a user browses.
        w.dirList->setFocus();
        QTest::keyClick(w.dirList, Qt::Key_Down);
        QTest::keyClick(w.dirList, Qt::Key_Return);
        QCOMPARE(qs(w.behaviour().folderList().path()), tree + "/sub/deeper");
        QTest::keyClick(w.dirList, Qt::Key_Up);
        QTest::keyClick(w.dirList, Qt::Key_Return);
        QCOMPARE(qs(w.behaviour().folderList().path()), tree + "/sub");
        QCOMPARE(w.behaviour().fileList().listCount(), 1);
        QCOMPARE(QFileInfo::exists(catalogue), earlierCatalogue);
        if (earlierCatalogue)
            QCOMPARE(readAll(catalogue), earlier);
        QVERIFY(!w.behaviour().searchCommand().report().isOpen());
        QCOMPARE(w.behaviour().foundCount, 0);
        QCOMPARE(w.cmdExit->text(), TunerakeWindow::ExitCaption);
        QVERIFY(w.cmdSearch->isVisibleTo(&w));
        // The next click searches the folder just opened and rewrites the report.
        w.cmdSearch->click();
        const QList<QByteArray> rows = rowsOf(catalogue);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(lastField(rows[0]), (tree + "/sub/x.mp3").toUtf8());
        QVERIFY(!w.cmdSearch->isVisibleTo(&w));
    }

    // A refused machine name, or a report the system cannot create: the message says which
    // (the whole path of the report: started from a menu, nobody knows the current folder).
    // A FIFO in the report's place neither freezes the window nor gets the rows.
    void reportThatCannotBeCreatedKeepsTheWindowReady_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("fifo"); // else a folder in the report's place
        QTest::newRow("refused name") << "a/b"
                                      << "a/b" << false;
        QTest::newRow("cannot be created") << "Default"
                                           << "/work/Default-c.csv" << false;
        QTest::newRow("planted FIFO") << "Default"
                                      << "/work/Default-c.csv" << true;
    }
    void reportThatCannotBeCreatedKeepsTheWindowReady() {
        QFETCH(QString, machine);
        QFETCH(QString, named);
        QFETCH(bool, fifo);
        writeTaggedMp3(tree + "/x.mp3", "X");
        const QByteArray inTheWay = QFile::encodeName(work + "/Default-c.csv");
        if (fifo)
            QCOMPARE(mkfifo(inTheWay.constData(), 0666), 0);
        else
            QVERIFY(QDir().mkpath(QString::fromUtf8(inTheWay)));
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        w.Text1->setText(machine);
        alarm(30); // a window frozen at the FIFO ends the test instead of hanging it
        w.cmdSearch->click();
        alarm(0);
        QCOMPARE(h.messages.size(), 1);
        const QString expected = named.startsWith(u'/') ? dir->path() + named : named;
        QVERIFY2(h.messages[0].contains(QStringLiteral("「%1」").arg(expected)),
                 qPrintable(h.messages[0]));
        QCOMPARE(w.behaviour().foundCount, 0);
        QVERIFY(w.cmdSearch->isVisibleTo(&w));
        QCOMPARE(w.cmdExit->text(), TunerakeWindow::ExitCaption);
        QVERIFY(h.endCodes.isEmpty());
        QVERIFY(QDir(work).entryList(QDir::Files).isEmpty());
    }

    void fullListStopsTheSearchWithoutReadingTwice() {
        // S has subfolders A and B; B holds one file more than a list can hold.
        QDir(tree).mkpath(QStringLiteral("S/A"));
        QDir(tree).mkpath(QStringLiteral("S/B"));
        writeTaggedMp3(tree + "/S/A/a.mp3", "A");
        writeTaggedMp3(tree + "/S/s.mp3", "S");
        const QByteArray b = QFile::encodeName(tree + "/S/B/");
        for (int i = 0; i < FileList::Capacity + 1; ++i) {
            const int fd =
                ::open((b + QByteArray::number(i) + ".mp3").constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        w.behaviour().folderList().setPath(sys(tree + "/S"));
        w.cmdSearch->click();
        QCOMPARE(h.messages, QStringList{QStringLiteral(
                                 "ﾘｽﾄ ﾎﾞｯｸｽがいっぱいになりました。検索を中止します。")});
        QVERIFY(h.endCodes.isEmpty());
        // The move into B failed in S's own call: nothing was read, A never entered.
        QCOMPARE(w.behaviour().foundCount, 0);
        QVERIFY(rowsOf(work + "/Default-c.csv").isEmpty());
        QCOMPARE(w.behaviour().searchFlag, 0);
        QVERIFY(!w.cmdSearch->isVisibleTo(&w));
        QCOMPARE(w.cmdExit->text(), TunerakeWindow::ExitCaption);
    }

    // Errors of a running search other than a full list end the program with status 1, the
    // report closed with the rows written before.
    void errorsEndTheProgram_data() {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("folder gone") << false;
        QTest::newRow("report write fails") << true;
    }
    void errorsEndTheProgram() {
        QFETCH(bool, writeFails);
        for (const char* name : {"a", "b", "c"})
            QDir(tree).mkpath(QString::fromLatin1(name));
        writeTaggedMp3(tree + "/c/1.mp3", "One");
        writeTaggedMp3(tree + "/b/2.mp3", "Two");
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        // A folder the read-ahead listed before it went would still be walked as it was seen.
        w.behaviour().searchCommand().setReadAhead(writeFails);
        std::optional<FileSizeLimit> limit;
        bool reportOpenAtEnd = true;
        w.behaviour().setProcessEnd([&](int code) {
            h.endCodes.append(code);
            reportOpenAtEnd = w.behaviour().searchCommand().report().isOpen();
        });
        w.behaviour().searchCommand().walk().pump = [&] {
            if (qs(w.behaviour().folderList().path()) != tree + "/c")
                return;
            if (writeFails) {
                // Room for the first row only.
                const QByteArray firstRow =
                    "Artist,One,(1.mp3),Comment," + QFile::encodeName(tree + "/c/1.mp3") + "\r\n";
                limit.emplace(QFileInfo(work + "/Default-c.csv").size() + firstRow.size() + 10);
                return;
            }
            // "b", walked next, goes while "c" is walked.
            QDir(tree + "/b").removeRecursively();
        };
        w.cmdSearch->click();
        limit.reset();
        QCOMPARE(h.messages.size(), 1);
        QVERIFY2(h.messages[0].contains(writeFails
                                            ? QString::fromStdString(RunError::reasonText(EFBIG))
                                            : tree + "/b"),
                 qPrintable(h.messages[0]));
        QCOMPARE(h.endCodes, QList<int>{1});
        QVERIFY(!reportOpenAtEnd);
        QCOMPARE(rowsOf(work + "/Default-c.csv").value(0).left(13), QByteArray("Artist,One,(1"));
    }

    // The walk and the Search command on their interface alone: folders entered, files read
    // and counted, one search however often Search is asked for meanwhile.
    void searchOnItsInterface() {
        for (const char* name : {"A", "B"}) {
            QDir(tree).mkpath(QStringLiteral("S/") + name);
            writeTaggedMp3(tree + "/S/" + name + "/" + name + ".mp3", name);
        }
        writeTaggedMp3(tree + "/S/s.mp3", "s");
        PlainWindow pw;
        pw.folderList().setPath(sys(tree + "/S"));
        pw.command = std::make_unique<SearchCommand>(pw);
        pw.onPump = [&] { pw.command->click(); };
        pw.command->click();
        QCOMPARE(pw.entered, (QStringList{tree + "/S", tree + "/S/B", tree + "/S/A"}));
        QCOMPARE(pw.titles, (QStringList{"B", "A", "s"}));
        QCOMPARE(pw.counts, (QList<int32_t>{1, 2, 3}));
        QCOMPARE(pw.events, (QStringList{"begins", "ends"}));
        QCOMPARE(pw.fileList().pattern(), std::string("*.MP3"));
        QCOMPARE(rowsOf(work + "/Plain-c.csv").size(), 3);
    }

    void realTreeOddities() {
        // A link back to the root, a deep chain, folders named like MP3 files, and file names
        // with commas, quotes, blanks at either end, Japanese and bytes that are not UTF-8.
        QVERIFY(QFile::link(tree, tree + "/loop"));
        QString deep = tree;
        for (int i = 0; i < 300; ++i)
            deep += QStringLiteral("/d");
        QVERIFY(QDir().mkpath(deep));
        writeTaggedMp3(deep + "/deep.mp3", "Deep");
        QVERIFY(QDir().mkpath(tree + "/album.mp3/inner.MP3"));
        const QStringList names{QStringLiteral("a,b.mp3"), QStringLiteral("say \"hi\".mp3"),
                                QStringLiteral(" blank .mp3"), QStringLiteral("歌.mp3")};
        for (const QString& name : names)
            writeTaggedMp3(tree + "/album.mp3/" + name, name.toStdString());
        const QByteArray latin1Name = QFile::encodeName(tree + "/album.mp3/") + "caf\xE9.mp3";
        mp3::writeFile(latin1Name.toStdString(), mp3::frames(4));
        // Names that are not UTF-8 are walked and read like any other.
        const QByteArray latin1Folder = QFile::encodeName(tree) + "/d\xE9j\xE0";
        QCOMPARE(mkdir(latin1Folder.constData(), 0755), 0);
        mp3::writeFile((latin1Folder + "/x.mp3").toStdString(), mp3::frames(4));

        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        int folders = 0;
        w.behaviour().searchCommand().walk().pump = [&] { ++folders; };
        w.cmdSearch->click();
        QVERIFY(h.messages.isEmpty());
        QCOMPARE(folders, 1 + 300 + 3); // the link is no folder of the walk
        QCOMPARE(w.behaviour().foundCount, 7);
        const QString album = tree + "/album.mp3/";
        const QList<QByteArray> expected{
            // The walk goes from the last subfolder to the first: "d\xE9j\xE0", "d", "album.mp3".
            " , , , , ",
            "Artist,Deep,(deep.mp3),Comment," + (deep + "/deep.mp3").toUtf8(),
            "Artist, blank .mp3,( blank .mp3),Comment," + (album + " blank .mp3").toUtf8(),
            "Artist,\"a,b.mp3\",\"(a,b.mp3)\",Comment,\"" + (album + "a,b.mp3").toUtf8() + "\"",
            " , , , , ", // "caf\xE9.mp3", untagged
            "Artist,\"say \"\"hi\"\".mp3\",\"(say \"\"hi\"\".mp3)\",Comment,\"" +
                (album + "say \"\"hi\"\".mp3").toUtf8() + "\"",
            "Artist,歌.mp3,(歌.mp3),Comment," + (album + "歌.mp3").toUtf8(),
        };
        QCOMPARE(rowsOf(work + "/Default-c.csv"), expected);
        QCOMPARE(w.Text1->text(), QStringLiteral("Default"));
    }

    void filesAddedAfterTheFolderWasOpenedAreSearched() {
        writeTaggedMp3(tree + "/early.mp3", "Early");
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        QCOMPARE(w.behaviour().fileList().listCount(), 1);
        writeTaggedMp3(tree + "/late.mp3", "Late");
        QFile::remove(tree + "/early.mp3");
        w.cmdSearch->click();
        QCOMPARE(w.behaviour().foundCount, 1);
        const QList<QByteArray> rows = rowsOf(work + "/Default-c.csv");
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].startsWith("Artist,Late,(late.mp3),"));
    }

    void aWideFolderIsReadOncePerVisit() {
        constexpr int Width = 300;
        for (int i = 0; i < Width; ++i) {
            const QString folder = tree + QStringLiteral("/wide/%1").arg(i, 3, 10, QChar(u'0'));
            QVERIFY(QDir().mkpath(folder));
            writeTaggedMp3(folder + "/x.mp3", "x");
        }
        QTest::qWait(50); // a folder changed within the clock tick of its reading is read again
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        // The lists' own reading: the read-ahead lists every folder once by its making.
        w.behaviour().searchCommand().setReadAhead(false);
        const long atStart = w.behaviour().folderCache().reads();
        w.cmdSearch->click();
        QCOMPARE(w.behaviour().foundCount, Width);
        // The walk comes back to "wide" after each of its subfolders; it is read once.
        QCOMPARE(w.behaviour().folderCache().reads() - atStart, 1 + Width);
    }

    void unreadableFolderIsPassedBy() {
        if (geteuid() == 0)
            QSKIP("root reads every folder; the search_as_user run covers this");
        QVERIFY(QDir(tree).mkpath(QStringLiteral("closed/inner")));
        QVERIFY(QDir(tree).mkpath(QStringLiteral("open")));
        QVERIFY(QFile::setPermissions(tree + "/closed", QFileDevice::Permissions()));
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        QStringList entered;
        w.behaviour().searchCommand().walk().pump = [&] {
            entered << qs(w.behaviour().folderList().path());
        };
        w.cmdSearch->click();
        QFile::setPermissions(tree + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        QVERIFY(h.messages.isEmpty());
        QCOMPARE(entered, (QStringList{tree, tree + "/open"}));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString work;
    QString tree;
};

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
