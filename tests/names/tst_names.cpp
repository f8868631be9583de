// Trees as users keep them: names in any encoding, folder chains deeper than the system's
// path limit. Every file a walk can reach gets its row, under the bytes it has on disc.
#include "lists/dirlist.h"
#include "main_window/qt/qtnames.h"
#include "windowharness.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string tagged(const std::string& title) {
    return mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Latin1, title),
                          mp3::text("TPE1", mp3::Enc::Latin1, "A")}) +
           mp3::frames(2);
}

// The success row of a file tagged by `tagged`.
QByteArray rowFor(const std::string& title, const QByteArray& name, const QByteArray& path) {
    return "A," + QByteArray::fromStdString(title) + ",(" + name + "),," + path;
}

} // namespace

class NamesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        work = dir->filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        QDir::setCurrent(work);
        root = QFile::encodeName(dir->filePath(QStringLiteral("tree"))).toStdString();
        QCOMPARE(mkdir(root.c_str(), 0755), 0);
    }
    void cleanup() {
        // Past the path limit, only a remover working relative to its folders gets through.
        QDir::setCurrent(QDir::tempPath());
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir->path()});
        dir.reset();
    }

    void namesRoundTrip() {
        for (const QByteArray& bytes :
             {QByteArray("Track 01.mp3"), QByteArray("ノラク.mp3"), QByteArray("Mot\xf6rhead.mp3"),
              QByteArray("a\x80/\xc0\xaf\xed\xb2\x80")})
            QCOMPARE(encodeName(decodeName(bytes)), bytes);
    }

    // Latin-1 and Shift-JIS names: listed, walked, read, and written to the report as the
    // bytes they are; the lists keep their case-insensitive order.
    void namesInAnyEncoding() {
        const std::string sjisFolder = root + "/\x83\x41\x83\x6a\x83\x81"; // アニメ
        const std::string latinFolder = root + "/Caf\xe9";                 // Café
        QCOMPARE(mkdir(sjisFolder.c_str(), 0755), 0);
        QCOMPARE(mkdir(latinFolder.c_str(), 0755), 0);
        mp3::writeFile(sjisFolder + "/\x8b\xc8.mp3", tagged("sjis")); // 曲.mp3
        mp3::writeFile(latinFolder + "/Mot\xf6rhead.mp3", tagged("latin"));
        mp3::writeFile(root + "/b\xe9.mp3", tagged("b"));
        mp3::writeFile(root + "/A\xe9.mp3", tagged("a"));
        mp3::writeFile(root + "/c.mp3", tagged("c"));
        mp3::writeFile(root + "/\xff.mp3", "not audio");

        const QString tree = decodeName(QByteArray::fromStdString(root));
        WindowHarness h({QStringLiteral("/")});
        TunerakeWindow& w = *h.window;
        w.behaviour().folderList().setPath(sys(tree));
        w.Text1->setText(QStringLiteral("PC"));
        w.show();
        QCOMPARE(w.behaviour().folderList().listCount(), 2);
        w.dirList->refreshView();
        QStringList shown;
        for (int row = 0; row < w.dirList->model()->rowCount(); ++row)
            shown << w.dirList->model()->index(row, 0).data().toString();
        const QStringList subfolders{QStringLiteral("Caf\uFFFD"), QStringLiteral("アニメ")};
        QVERIFY2(shown.mid(shown.size() - 2) == subfolders, qPrintable(shown.join(u'|')));

        w.cmdSearch->click();
        QVERIFY(h.messages.isEmpty());
        const QByteArray r = QByteArray::fromStdString(root);
        const QList<QByteArray> expected{
            rowFor("sjis", "\x8b\xc8.mp3", r + "/\x83\x41\x83\x6a\x83\x81/\x8b\xc8.mp3"),
            rowFor("latin", "Mot\xf6rhead.mp3", r + "/Caf\xe9/Mot\xf6rhead.mp3"),
            rowFor("a", "A\xe9.mp3", r + "/A\xe9.mp3"),
            rowFor("b", "b\xe9.mp3", r + "/b\xe9.mp3"),
            rowFor("c", "c.mp3", r + "/c.mp3"),
        };
        const QByteArray report = readAll(work + QStringLiteral("/PC-c.csv"));
        QCOMPARE(reportRows(report), expected);
        QCOMPARE(w.behaviour().foundCount, 6);
        // The file that is no audio: its path shown readably where the machine name was.
        QCOMPARE(w.Text1->text(), displayName(tree) + QStringLiteral("/\uFFFD.mp3"));
    }

    // A chain of folders whose paths pass the system's limit: what fits is walked and read,
    // what does not is left out, and nothing stops the search.
    void pathsPastTheLimit() {
        const std::string part(200, 'd');
        mp3::writeFile(root + "/top.mp3", tagged("top"));
        QCOMPARE(mkdir((root + "/sibling").c_str(), 0755), 0);
        mp3::writeFile(root + "/sibling/s.mp3", tagged("sibling"));

        // Built relative to each folder: the deep end cannot be named by a full path.
        QList<QByteArray> fitting;
        std::string path = root;
        int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        for (int level = 1; path.size() < PATH_MAX + 400; ++level) {
            QCOMPARE(mkdirat(fd, part.c_str(), 0755), 0);
            const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
            QVERIFY(fd >= 0);
            path += '/' + part;
            const std::string name = "f" + std::to_string(level) + ".mp3";
            const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(file >= 0);
            const std::string bytes = tagged("deep");
            QCOMPARE(write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
            close(file);
            const std::string full = path + '/' + name;
            if (full.size() < PATH_MAX)
                fitting.prepend(rowFor("deep", QByteArray::fromStdString(name),
                                       QByteArray::fromStdString(full)));
        }
        close(fd);
        QVERIFY(fitting.size() > 15);

        WindowHarness h({QStringLiteral("/")});
        TunerakeWindow& w = *h.window;
        w.behaviour().folderList().setPath(sys(QString::fromStdString(root)));
        w.Text1->setText(QStringLiteral("PC"));
        w.show();
        w.cmdSearch->click();

        QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join(u'\n')));
        QVERIFY(h.endCodes.isEmpty());
        // The walk takes subfolders from the last: "sibling" before the chain of "d...".
        QList<QByteArray> expected{
            rowFor("sibling", "s.mp3", QByteArray::fromStdString(root + "/sibling/s.mp3"))};
        expected << fitting
                 << rowFor("top", "top.mp3", QByteArray::fromStdString(root + "/top.mp3"));
        QCOMPARE(reportRows(readAll(work + QStringLiteral("/PC-c.csv"))), expected);
        QVERIFY(!w.cmdSearch->isVisible());
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString work;
    std::string root;
};

QTEST_MAIN(NamesTest)
#include "tst_names.moc"
