#include "main_window/codepage.h"
#include "main_window/runerror.h"
#include "mp3builder.h"
#include "tags_report/report.h"
#include "tags_report/tagreader.h"
#include "tags_report/tagview.h"
#include "tags_report/vbmp3library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct RecordedView : TagView {
    void showOpenFailure(const QString& path) override { machineName = path; }
    void showTags(const CodePage& page, QByteArrayView t, QByteArrayView a,
                  QByteArrayView c) override {
        const auto captions = tagCaptions(page, t, a, c);
        title = captions[0];
        artist = captions[1];
        comment = captions[2];
    }
    QString machineName, title, artist, comment;
};
} // namespace

class TagReaderTest : public QObject {
    Q_OBJECT

private slots:
    void missingLibraryOrRoutineIsANumberedError() {
        QTemporaryDir dir;
        Vbmp3Library missing(dir.filePath(QStringLiteral("libvbmp3.so")));
        OpenInfo info{};
        try {
            missing.open("x.mp3", &info);
            QFAIL("no error");
        } catch (const RunError& e) {
            QCOMPARE(e.number(), 48);
            QVERIFY(e.message().contains(dir.path()));
        }
        // A real library that lacks the routine.
        Vbmp3Library wrong(QStringLiteral("libz.so.1"));
        try {
            wrong.close();
            QFAIL("no error");
        } catch (const RunError& e) {
            QCOMPARE(e.number(), 453);
            QVERIFY(e.message().contains(QStringLiteral("vbmp3_close")));
        }
    }

    // The tag reader with the library as the program loads it, in code page 932.
    void japaneseTagInCodePage932() {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        const QString file = dir.filePath(QStringLiteral("歌.mp3"));
        mp3::V1 v1;
        v1.title = "\x83\x6d\x83\x89\x83\x4e"; // ノラク in Shift-JIS
        v1.artist = "Artist";
        v1.comment = "\xba\xd2\xdd\xc4"; // ｺﾒﾝﾄ
        mp3::writeFile(QFile::encodeName(file).toStdString(), mp3::frames(4) + mp3::id3v1(v1));

        Vbmp3Library library;
        QCOMPARE(library.setCodePage(932), int16_t(1));
        Report report(CodePage::cp932());
        report.OpenReport(QStringLiteral("PC"), QStringLiteral("c: [/]"));
        RecordedView view;
        TagReader reader(library, report, CodePage::cp932(), view);
        reader.MP3_open(file, QStringLiteral("歌.mp3"));
        reader.MP3_open(dir.filePath(QStringLiteral("missing.mp3")), QStringLiteral("missing.mp3"));
        report.CloseReport();
        library.setCodePage(65001);

        QCOMPARE(view.title, QStringLiteral("Title ノラク"));
        QCOMPARE(view.artist, QStringLiteral("Artist Artist"));
        QCOMPARE(view.comment, QStringLiteral("Comment ｺﾒﾝﾄ"));
        QCOMPARE(view.machineName, dir.filePath(QStringLiteral("missing.mp3")));
        QFile csv(dir.filePath(QStringLiteral("PC-c.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines.size(), 7); // five header lines, one row, and the end
        QCOMPARE(lines[5], "Artist,\x83\x6d\x83\x89\x83\x4e,(\x89\xcc.mp3),\xba\xd2\xdd\xc4," +
                               QFile::encodeName(dir.path()) + "/\x89\xcc.mp3\r");
    }
};

QTEST_MAIN(TagReaderTest)
#include "tst_tagreader.moc"
