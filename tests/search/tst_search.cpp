#include "main_window/dirlist.h"
#include "main_window/drivelist.h"
#include "main_window/filelist.h"
#include "search/searchcommand.h"
#include "windowharness.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Header = "Machine,Drive,Time\r\n";

// The report's lines after the five header lines.
QList<QByteArray> rowsOf(const QString& reportPath) {
    QList<QByteArray> lines = readAll(reportPath).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines.mid(5);
}

QByteArray lastField(const QByteArray& row) {
    return row.mid(row.lastIndexOf(',') + 1);
}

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
    // with a Cancel delivered at the entry of a given folder.
    void traces_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("cancelAt");
        QTest::addColumn<QStringList>("entered");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QString>("listEndsOn");
        const QStringList sabc{"S", "S/A", "S/B", "S/B/C"};
        QTest::newRow("whole walk") << sabc << QString() << QStringList{"S", "S/B", "S/B/C", "S/A"}
                                    << QStringList{"S/B/C", "S/B", "S/A", "S"} << "S";
        QTest::newRow("cancel at C") << sabc << "S/B/C" << QStringList{"S", "S/B", "S/B/C"}
                                     << QStringList{"S/B/C"} << "S/B/C";
        QTest::newRow("cancel at D")
            << QStringList{"S", "S/A", "S/B", "S/B/C", "S/B/C/D"} << "S/B/C/D"
            << QStringList{"S", "S/B", "S/B/C", "S/B/C/D"} << QStringList{"S/B/C/D", "S"} << "S";
        QTest::newRow("cancel at the start")
            << sabc << "S" << QStringList{"S"} << QStringList{} << "S";
        QTest::newRow("cancel one level down")
            << sabc << "S/B" << QStringList{"S", "S/B"} << QStringList{} << "S/B";
    }
    void traces() {
        QFETCH(QStringList, folders);
        QFETCH(QString, cancelAt);
        QFETCH(QStringList, entered);
        QFETCH(QStringList, read);
        QFETCH(QString, listEndsOn);
        for (const QString& folder : folders) {
            QVERIFY(QDir(tree).mkpath(folder));
            writeTaggedMp3(tree + u'/' + folder + u'/' + folder.section(u'/', -1) + ".mp3",
                           folder.toStdString());
        }
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        w.dirList->setPath(tree + QStringLiteral("/S"));
        QStringList seen;
        DirSearch& walk = w.searchCommand().walk();
        walk.pump = [&] {
            const QString folder = w.dirList->path().mid(tree.size() + 1);
            seen.append(folder);
            if (folder == cancelAt)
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
        QCOMPARE(w.foundCount, read.size());
        QCOMPARE(w.dirList->path(), tree + u'/' + listEndsOn);
        QCOMPARE(w.filList->path(), w.dirList->path());
        // Done, stopped or not.
        QVERIFY(!w.cmdSearch->isVisible() && !w.cmdSearch->isVisibleTo(&w));
        QCOMPARE(w.cmdExit->text(), TunerakeMain::ExitCaption);
        QCOMPARE(w.searchFlag, cancelAt.isEmpty() ? -1 : 0);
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
        TunerakeMain& w = *h.window;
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

        QCOMPARE(w.foundCount, 4);
        QCOMPARE(w.Label1->text(), QStringLiteral(" 4個発見   "));
        QCOMPARE(w.TagDat[0]->text(), QStringLiteral("Title Title B"));
        QCOMPARE(w.TagDat[1]->text(), QStringLiteral("Artist Artist B"));
        QCOMPARE(w.TagDat[2]->text(), QStringLiteral("Comment "));
        QCOMPARE(w.Text1->text(), tree + "/music/text.mp3");
        QVERIFY(!w.cmdSearch->isVisible());
        QVERIFY(w.dirList->isEnabled() && w.drvList->isEnabled());
        QCOMPARE(w.cmdExit->text(), TunerakeMain::ExitCaption);
        QCOMPARE(w.filList->pattern(), QStringLiteral("*.MP3"));
        QCOMPARE(w.dirList->path(), tree);
    }

    void failedPathReachesTheBoxBeforeTheUsersKeys() {
        // The walk enters "b" first: its file fails, then a key reaches the box while "a"
        // is entered.
        QDir(tree).mkpath(QStringLiteral("a"));
        QDir(tree).mkpath(QStringLiteral("b"));
        mp3::writeFile(QFile::encodeName(tree + "/b/text.mp3").toStdString(), "just text");
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        w.show();
        w.searchCommand().walk().pump = [&] {
            if (w.dirList->path() == tree + "/a") {
                QTest::qSleep(20); // the window takes input again only after a short while
                QCoreApplication::postEvent(
                    w.Text1, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
            }
            w.pumpEvents();
        };
        w.cmdSearch->click();
        QCOMPARE(w.Text1->text(), tree + "/b/text.mp3x");
    }

    void browsingIsLockedWhileTheWalkRuns() {
        QDir(tree).mkpath(QStringLiteral("a"));
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        QList<bool> enabled;
        w.searchCommand().walk().pump = [&] {
            enabled << w.cmdSearch->isEnabled() << w.drvList->isEnabled() << w.dirList->isEnabled();
            QCOMPARE(w.cmdExit->text(), TunerakeMain::CancelCaption);
            // A second request through the pump is refused.
            w.cmdSearch->click();
            QTest::keyClick(&w, Qt::Key_Return);
        };
        w.cmdSearch->click();
        QCOMPARE(enabled, QList<bool>(6, false));
        QVERIFY(w.dirList->isEnabled());
        QCOMPARE(w.cmdExit->text(), TunerakeMain::ExitCaption);
    }

    void highlightedFolderIsOnlyOpened() {
        QDir(tree).mkpath(QStringLiteral("sub"));
        writeTaggedMp3(tree + "/sub/x.mp3", "X");
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        w.dirList->setListIndex(0);
        w.cmdSearch->click();
        QCOMPARE(w.dirList->path(), tree + "/sub");
        QCOMPARE(w.filList->listCount(), 1);
        QCOMPARE(readAll(work + "/Default-c.csv").count("\r\n"), 5);
        QVERIFY(rowsOf(work + "/Default-c.csv").isEmpty());
        QCOMPARE(w.foundCount, 0);
        QCOMPARE(w.cmdExit->text(), TunerakeMain::ExitCaption);
        QVERIFY(w.cmdSearch->isVisibleTo(&w));
        // The next click searches the folder just opened and rewrites the report.
        w.cmdSearch->click();
        QCOMPARE(rowsOf(work + "/Default-c.csv").size(), 1);
        QVERIFY(!w.cmdSearch->isVisibleTo(&w));
    }

    void reportThatCannotBeCreatedKeepsTheWindowReady() {
        writeTaggedMp3(tree + "/x.mp3", "X");
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        w.Text1->setText(QStringLiteral("a/b"));
        w.cmdSearch->click();
        QCOMPARE(h.messages.size(), 1);
        QCOMPARE(w.foundCount, 0);
        QVERIFY(w.cmdSearch->isVisibleTo(&w));
        QCOMPARE(w.cmdExit->text(), TunerakeMain::ExitCaption);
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
        TunerakeMain& w = *h.window;
        w.dirList->setPath(tree + "/S");
        w.cmdSearch->click();
        QCOMPARE(h.messages, QStringList{QStringLiteral(
                                 "ﾘｽﾄ ﾎﾞｯｸｽがいっぱいになりました。検索を中止します。")});
        QVERIFY(h.endCodes.isEmpty());
        // The move into B failed in S's own call: nothing was read, A never entered.
        QCOMPARE(w.foundCount, 0);
        QVERIFY(rowsOf(work + "/Default-c.csv").isEmpty());
        QCOMPARE(w.searchFlag, 0);
        QVERIFY(!w.cmdSearch->isVisibleTo(&w));
        QCOMPARE(w.cmdExit->text(), TunerakeMain::ExitCaption);
    }

    void otherErrorsEndTheProgramWithTheRowsKept() {
        for (const char* name : {"a", "b", "c"})
            QDir(tree).mkpath(QString::fromLatin1(name));
        writeTaggedMp3(tree + "/c/1.mp3", "One");
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        // The start folder loses two subfolders while "c" is walked: its next pass asks the
        // list for an entry it no longer has.
        w.searchCommand().walk().pump = [&] {
            if (w.dirList->path() == tree + "/c") {
                QDir(tree + "/a").removeRecursively();
                QDir(tree + "/b").removeRecursively();
            }
        };
        w.cmdSearch->click();
        QCOMPARE(h.messages.size(), 1);
        QCOMPARE(h.endCodes.value(0), 0);
        QVERIFY(!w.searchCommand().report().isOpen());
        QCOMPARE(rowsOf(work + "/Default-c.csv").size(), 1);
    }

    void closingDuringTheSearchEndsAtOnce() {
        QDir(tree).mkpath(QStringLiteral("a"));
        QDir(tree).mkpath(QStringLiteral("b"));
        writeTaggedMp3(tree + "/b/1.mp3", "One");
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        w.show();
        bool reportOpenAtEnd = true;
        w.setProcessEnd([&](int code) {
            h.endCodes.append(code);
            reportOpenAtEnd = w.searchCommand().report().isOpen();
        });
        w.searchCommand().walk().pump = [&] {
            if (w.dirList->path() == tree + "/a")
                w.close();
        };
        w.cmdSearch->click();
        QCOMPARE(h.endCodes.value(0), 0);
        QVERIFY(!reportOpenAtEnd);
        QCOMPARE(rowsOf(work + "/Default-c.csv").size(), 1);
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
        TunerakeMain& w = *h.window;
        int folders = 0;
        w.searchCommand().walk().pump = [&] { ++folders; };
        w.cmdSearch->click();
        QVERIFY(h.messages.isEmpty());
        QCOMPARE(folders, 1 + 300 + 3); // the link is no folder of the walk
        QCOMPARE(w.foundCount, 7);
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
        TunerakeMain& w = *h.window;
        QCOMPARE(w.filList->listCount(), 1);
        writeTaggedMp3(tree + "/late.mp3", "Late");
        QFile::remove(tree + "/early.mp3");
        w.cmdSearch->click();
        QCOMPARE(w.foundCount, 1);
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
        TunerakeMain& w = *h.window;
        const long atStart = w.folderCache().reads();
        w.cmdSearch->click();
        QCOMPARE(w.foundCount, Width);
        // The walk comes back to "wide" after each of its subfolders; it is read once.
        QCOMPARE(w.folderCache().reads() - atStart, 1 + Width);
    }

    void unreadableFolderIsPassedBy() {
        if (geteuid() == 0)
            QSKIP("root reads every folder; the search_as_user run covers this");
        QVERIFY(QDir(tree).mkpath(QStringLiteral("closed/inner")));
        QVERIFY(QDir(tree).mkpath(QStringLiteral("open")));
        QVERIFY(QFile::setPermissions(tree + "/closed", QFileDevice::Permissions()));
        WindowHarness h({tree});
        TunerakeMain& w = *h.window;
        QStringList entered;
        w.searchCommand().walk().pump = [&] { entered << w.dirList->path(); };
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
