#include "main_window/codepage.h"
#include "main_window/runerror.h"
#include "tags_report/report.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray headerEnd = "\r\n\r\nArtist,Title,FileName,Comment,PathName\r\n\r\n";

QByteArray readAll(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// The bytes after the header block, whose clock time cannot be known in advance.
QByteArray rowsOf(const QByteArray& report) {
    const qsizetype end = report.indexOf(headerEnd);
    return end < 0 ? "<no header>" : report.mid(end + headerEnd.size());
}

// Runs `open` and returns the error it throws.
template <typename F> RunError errorOf(F open) {
    try {
        open();
    } catch (const RunError& e) {
        return e;
    }
    return RunError(0, QStringLiteral("<no error>"));
}

QString withNul(const QString& text, const QString& after) {
    return text + QChar(u'\0') + after;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerBlock();
    void successRow_data();
    void successRow();
    void failureRow();
    void quoting_data();
    void quoting();
    void nulCutsText();
    void replacesLongerReport();
    void refusedNames_data();
    void refusedNames();
    void folderWithoutWriteAccess();
    void folderOfReportName();
    void plantedNames_data();
    void plantedNames();
    void sizeLimitDuringRows_data();
    void sizeLimitDuringRows();

private:
    QStringList folderEntries() const {
        return QDir(dir_->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString previous_;
};

void TestReport::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previous_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TestReport::cleanup() {
    QDir::setCurrent(previous_);
    // A test may have taken write access away; the folder must still go.
    chmod(QFile::encodeName(dir_->path()).constData(), 0700);
    dir_.reset();
}

void TestReport::headerBlock() {
    Report report;
    QVERIFY(!report.isOpen());
    report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]"));
    QVERIFY(report.isOpen());
    QCOMPARE(report.fileName(), QStringLiteral("Default-c.csv"));
    // The header is with the system before the report is closed.
    const QByteArray whileOpen = readAll(QStringLiteral("Default-c.csv"));
    report.CloseReport();
    QVERIFY(!report.isOpen());
    report.CloseReport(); // closing twice is harmless

    const QByteArray bytes = readAll(QStringLiteral("Default-c.csv"));
    QCOMPARE(whileOpen, bytes);
    static const QRegularExpression layout(
        QStringLiteral("\\AMachine,Drive,Time\r\nDefault,c,([0-9]{2}):([0-9]{2}):([0-9]{2})\r\n"
                       "\r\nArtist,Title,FileName,Comment,PathName\r\n\r\n\\z"));
    const auto match = layout.match(QString::fromLatin1(bytes));
    QVERIFY2(match.hasMatch(), bytes.constData());
    QVERIFY(match.captured(1).toInt() < 24);
    QVERIFY(match.captured(2).toInt() < 60);
    QVERIFY(match.captured(3).toInt() < 60);
}

void TestReport::successRow_data() {
    QTest::addColumn<bool>("cp932");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("bareName");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QByteArray>("row");

    // あい 日本 曲 ｱ
    QTest::newRow("cp932 Japanese")
        << true << QStringLiteral("あい") << QStringLiteral("日本") << QStringLiteral("曲.mp3")
        << QStringLiteral("ｱ") << QStringLiteral("/music/曲.mp3")
        << QByteArray(
               "\x82\xa0\x82\xa2,\x93\xfa\x96\x7b,(\x8b\xc8.mp3),\xb1,/music/\x8b\xc8.mp3\r\n");
    QTest::newRow("cp932 unencodable")
        << true << QStringLiteral("Motörhead") << QStringLiteral("Ace") << QStringLiteral("a.mp3")
        << QString() << QStringLiteral("/a.mp3") << QByteArray("Mot?rhead,Ace,(a.mp3),,/a.mp3\r\n");
    QTest::newRow("utf8 Japanese")
        << false << QStringLiteral("あい") << QStringLiteral("日本") << QStringLiteral("曲.mp3")
        << QStringLiteral("ｱ") << QStringLiteral("/music/曲.mp3")
        << QByteArray("\xe3\x81\x82\xe3\x81\x84,\xe6\x97\xa5\xe6\x9c\xac,(\xe6\x9b\xb2.mp3),"
                      "\xef\xbd\xb1,/music/\xe6\x9b\xb2.mp3\r\n");
    QTest::newRow("utf8 Latin") << false << QStringLiteral("Motörhead") << QStringLiteral("Ace")
                                << QStringLiteral("a b.mp3") << QStringLiteral(" x ")
                                << QStringLiteral("/m/a b.mp3")
                                << QByteArray("Mot\xc3\xb6rhead,Ace,(a b.mp3), x ,/m/a b.mp3\r\n");
}

void TestReport::successRow() {
    QFETCH(bool, cp932);
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(QString, bareName);
    QFETCH(QString, comment);
    QFETCH(QString, fullPath);
    QFETCH(QByteArray, row);

    Report report(cp932 ? CodePage::cp932() : CodePage::system());
    report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]"));
    report.WriteSuccessRow(artist, title, bareName, comment, fullPath);
    report.WriteSuccessRow(artist, title, bareName, comment, fullPath);
    report.CloseReport();
    QCOMPARE(rowsOf(readAll(QStringLiteral("Default-c.csv"))), row + row);
}

void TestReport::failureRow() {
    Report report;
    report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]"));
    report.WriteSuccessRow(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("f.mp3"),
                           QStringLiteral("c"), QStringLiteral("/f.mp3"));
    report.WriteFailureRow();
    report.CloseReport();
    QCOMPARE(rowsOf(readAll(QStringLiteral("Default-c.csv"))),
             QByteArray("a,t,(f.mp3),c,/f.mp3\r\n , , , , \r\n"));
}

void TestReport::quoting_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");     // as artist, title, comment, path, machine
    QTest::addColumn<QByteArray>("nameField"); // as the parenthesised file name

    QTest::newRow("plain") << QStringLiteral("abc") << QByteArray("abc") << QByteArray("(abc)");
    QTest::newRow("blanks") << QStringLiteral(" a b ") << QByteArray(" a b ")
                            << QByteArray("( a b )");
    QTest::newRow("empty") << QString() << QByteArray() << QByteArray("()");
    QTest::newRow("comma") << QStringLiteral("a,b") << QByteArray("\"a,b\"")
                           << QByteArray("\"(a,b)\"");
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"")
                           << QByteArray("\"(say \"\"hi\"\")\"");
    QTest::newRow("lone quote") << QStringLiteral("\"") << QByteArray("\"\"\"\"")
                                << QByteArray("\"(\"\")\"");
    QTest::newRow("CR") << QStringLiteral("a\rb") << QByteArray("\"a\rb\"")
                        << QByteArray("\"(a\rb)\"");
    QTest::newRow("LF") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"")
                        << QByteArray("\"(a\nb)\"");
    QTest::newRow("CRLF and comma")
        << QStringLiteral("x\r\n,") << QByteArray("\"x\r\n,\"") << QByteArray("\"(x\r\n,)\"");
}

void TestReport::quoting() {
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, nameField);

    Report report;
    // The machine name goes unchanged into the file's name, quoted only inside the file.
    report.OpenReport(text, QStringLiteral("c: [/]"));
    QCOMPARE(report.fileName(), text + QStringLiteral("-c.csv"));
    report.WriteSuccessRow(text, text, text, text, text);
    report.CloseReport();
    QVERIFY(QFile::exists(text + QStringLiteral("-c.csv")));

    const QByteArray bytes = readAll(text + QStringLiteral("-c.csv"));
    const QByteArray line2 = "Machine,Drive,Time\r\n" + field + ",c,";
    QVERIFY2(bytes.startsWith(line2), bytes.constData());
    QCOMPARE(rowsOf(bytes),
             field + ',' + field + ',' + nameField + ',' + field + ',' + field + "\r\n");
}

void TestReport::nulCutsText() {
    // Tag fields are 128 characters wide, the text NUL-padded; the padding is no text.
    const QString padded = QStringLiteral("Title") + QString(123, QChar(u'\0'));
    QCOMPARE(padded.size(), 128);

    Report report(CodePage::cp932());
    report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]"));
    report.WriteSuccessRow(withNul(QStringLiteral("Art"), QStringLiteral("junk")), padded,
                           withNul(QStringLiteral("f.mp3"), QStringLiteral("x")),
                           QString(128, QChar(u'\0')),
                           withNul(QStringLiteral("/f.mp3"), QStringLiteral("/y")));
    // Cut first, then decide on quotes: what follows the NUL must not make a field quoted.
    report.WriteSuccessRow(withNul(QStringLiteral("a"), QStringLiteral(",\"")),
                           withNul(QStringLiteral("b,c"), QStringLiteral("d")), QStringLiteral("f"),
                           QStringLiteral("c"), QStringLiteral("/f"));
    report.CloseReport();

    const QByteArray bytes = readAll(QStringLiteral("Default-c.csv"));
    QVERIFY(!bytes.contains('\0'));
    QCOMPARE(rowsOf(bytes), QByteArray("Art,Title,(f.mp3),,/f.mp3\r\n"
                                       "a,\"b,c\",(f),c,/f\r\n"));
}

void TestReport::replacesLongerReport() {
    {
        QFile old(QStringLiteral("Default-c.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write(QByteArray(10000, 'X')) == 10000);
    }
    Report report;
    report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]"));
    report.WriteFailureRow();
    report.CloseReport();

    const QByteArray bytes = readAll(QStringLiteral("Default-c.csv"));
    QVERIFY2(bytes.startsWith("Machine,Drive,Time\r\n"), bytes.left(40).constData());
    QVERIFY(!bytes.contains('X'));
    QCOMPARE(rowsOf(bytes), QByteArray(" , , , , \r\n"));
}

void TestReport::refusedNames_data() {
    QTest::addColumn<QString>("machineName");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("shown"); // must appear in the message

    QTest::newRow("slash") << QStringLiteral("a/b") << int(RunError::PathFileAccess)
                           << QStringLiteral("「/」");
    QTest::newRow("only slash") << QStringLiteral("/") << int(RunError::PathFileAccess)
                                << QStringLiteral("「/」");
    QTest::newRow("NUL") << withNul(QStringLiteral("a"), QStringLiteral("b"))
                         << int(RunError::PathFileAccess) << QStringLiteral("NUL");
    const QString tooLong(300, u'x');
    QTest::newRow("too long") << tooLong << int(RunError::PathNotFound)
                              << tooLong + QStringLiteral("-c.csv」を作れません: ") +
                                     RunError::reasonText(ENAMETOOLONG);
}

void TestReport::refusedNames() {
    QFETCH(QString, machineName);
    QFETCH(int, number);
    QFETCH(QString, shown);

    // With a folder "a" at hand, "a/b" would quietly land in it.
    QVERIFY(QDir().mkdir(QStringLiteral("a")));
    Report report;
    const RunError error =
        errorOf([&] { report.OpenReport(machineName, QStringLiteral("c: [/]")); });
    QCOMPARE(error.number(), number);
    QVERIFY2(error.message().contains(shown), qPrintable(error.message()));
    QVERIFY(!error.message().contains(QChar(u'\0')));
    QVERIFY(!report.isOpen());
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("a")});
    QVERIFY(QDir(QStringLiteral("a"))
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestReport::folderWithoutWriteAccess() {
    if (geteuid() == 0)
        QSKIP("root writes into any folder; the test report_as_user runs this as user nobody");
    QVERIFY(chmod(QFile::encodeName(dir_->path()).constData(), 0555) == 0);

    Report report;
    const RunError error =
        errorOf([&] { report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]")); });
    QCOMPARE(error.number(), int(RunError::PermissionDenied));
    QCOMPARE(error.message(),
             QStringLiteral("レポートファイル「%1」を作れません: ")
                     .arg(QDir::current().absoluteFilePath(QStringLiteral("Default-c.csv"))) +
                 RunError::reasonText(EACCES));
    QVERIFY(!report.isOpen());
    QVERIFY(folderEntries().isEmpty());
}

void TestReport::folderOfReportName() {
    QVERIFY(QDir().mkdir(QStringLiteral("Default-c.csv")));
    Report report;
    const RunError error =
        errorOf([&] { report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]")); });
    QCOMPARE(error.number(), int(RunError::PathFileAccess));
    QCOMPARE(error.message(),
             QStringLiteral("レポートファイル「%1」を作れません: ")
                     .arg(QDir::current().absoluteFilePath(QStringLiteral("Default-c.csv"))) +
                 RunError::reasonText(EISDIR));
    QVERIFY(!report.isOpen());
    QVERIFY(QFileInfo(QStringLiteral("Default-c.csv")).isDir());
}

// In a folder others write to, the report's name may already be a link to someone's file or a
// FIFO: nothing is followed, nothing waited for, nothing written, and the message says why.
void TestReport::plantedNames_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("reason");
    const QString link = QStringLiteral("シンボリックリンクです");
    const QString notRegular = QStringLiteral("通常のファイルではありません");
    QTest::newRow("link to a file") << "link" << link;
    QTest::newRow("link to nothing yet") << "dangling" << link;
    QTest::newRow("link to a full device") << "device" << link;
    QTest::newRow("FIFO nobody reads") << "fifo" << notRegular;
    QTest::newRow("FIFO with a reader") << "read fifo" << notRegular;
}

void TestReport::plantedNames() {
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    const QByteArray name = "Default-c.csv";
    const QByteArray victim = "victim.txt";
    const QByteArray victimBytes = "the user's own file\n";
    int reader = -1;
    if (planted == QStringLiteral("link")) {
        QFile file(QString::fromLatin1(victim));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(victimBytes) > 0);
        file.close();
        QCOMPARE(symlink(victim.constData(), name.constData()), 0);
    } else if (planted == QStringLiteral("dangling")) {
        QCOMPARE(symlink(victim.constData(), name.constData()), 0);
    } else if (planted == QStringLiteral("device")) {
        QCOMPARE(symlink("/dev/full", name.constData()), 0);
    } else {
        QCOMPARE(mkfifo(name.constData(), 0666), 0);
        if (planted == QStringLiteral("read fifo")) {
            reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        }
    }

    Report report;
    alarm(30); // a report that waits for a reader ends the test instead of hanging it
    const RunError error =
        errorOf([&] { report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]")); });
    alarm(0);
    QCOMPARE(error.number(), int(RunError::PathFileAccess));
    QCOMPARE(error.message(),
             QStringLiteral("レポートファイル「%1」を作れません: %2")
                 .arg(QDir::current().absoluteFilePath(QString::fromLatin1(name)), reason));
    QVERIFY(!report.isOpen());

    if (planted == QStringLiteral("link"))
        QCOMPARE(readAll(QString::fromLatin1(victim)), victimBytes);
    if (planted == QStringLiteral("dangling"))
        QVERIFY(!QFileInfo::exists(QString::fromLatin1(victim)));
    if (reader >= 0) {
        char byte = 0;
        QVERIFY(::read(reader, &byte, 1) <= 0); // nothing reached the pipe
        ::close(reader);
    }
}

void TestReport::sizeLimitDuringRows_data() {
    QTest::addColumn<int>("rowsBefore"); // -1: the limit falls inside the header block
    QTest::addColumn<int>("bytesOver");  // how far into the torn line the limit falls
    QTest::newRow("inside the header") << -1 << 7;
    QTest::newRow("inside the third row") << 2 << 5;
    QTest::newRow("on the third row's line end") << 2 << int(sizeof "a,t,(f.mp3),c,/f.mp3") - 1;
}

// A line the limit cuts is taken back whole: every reader of the file sees only whole rows.
void TestReport::sizeLimitDuringRows() {
    QFETCH(int, rowsBefore);
    QFETCH(int, bytesOver);
    const QByteArray row = "a,t,(f.mp3),c,/f.mp3\r\n";
    QByteArray header;
    {
        Report probe;
        probe.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]"));
        probe.CloseReport();
        header = readAll(QStringLiteral("Default-c.csv"));
        QVERIFY(QFile::remove(QStringLiteral("Default-c.csv")));
    }
    const qint64 firstLine = header.indexOf('\n') + 1;
    const qint64 limit = rowsBefore < 0 ? firstLine + bytesOver
                                        : header.size() + rowsBefore * row.size() + bytesOver;

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child ends with _exit: nothing it buffered could reach the file afterwards.
        int code = 10;
        try {
            const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                _exit(11);
            Report report;
            code = 19;
            report.OpenReport(QStringLiteral("Default"), QStringLiteral("c: [/]"));
            for (int i = 0; i < 5; ++i) {
                code = 20 + i;
                report.WriteSuccessRow(QStringLiteral("a"), QStringLiteral("t"),
                                       QStringLiteral("f.mp3"), QStringLiteral("c"),
                                       QStringLiteral("/f.mp3"));
            }
            code = 12; // no error at all
        } catch (const RunError& e) {
            const bool expected = code == 20 + rowsBefore && e.number() == RunError::DiskFull &&
                                  e.message().startsWith(QStringLiteral(
                                      "レポートファイル「Default-c.csv」に書き込めません: "));
            code = expected ? 0 : code;
        }
        _exit(code);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the child was killed, not given an error");
    QCOMPARE(WEXITSTATUS(status), 0);

    const QByteArray bytes = readAll(QStringLiteral("Default-c.csv"));
    if (rowsBefore < 0) {
        QCOMPARE(bytes, header.left(firstLine));
    } else {
        QVERIFY(bytes.startsWith(header));
        QCOMPARE(rowsOf(bytes), row.repeated(rowsBefore));
    }
}

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
