#include "report.h"

#include "main_window/runerror.h"
#include "tags_report/textfile.h"

#include <QFile>
#include <QTime>

namespace {

// Tag texts come as fixed-width fields; what follows the first NUL is not text.
QStringView cutAtNul(QStringView text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

bool needsQuotes(QStringView text) {
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

// RFC 4180, but only where needed: a plain field stays byte for byte as it was. `prefix` and
// `suffix` belong to the field, inside any quotes.
void appendField(QString& line, QStringView text, QStringView prefix = {},
                 QStringView suffix = {}) {
    const QStringView cut = cutAtNul(text);
    if (!needsQuotes(cut)) {
        line += prefix;
        line += cut;
        line += suffix;
        return;
    }
    line += u'"';
    line += prefix;
    for (const QChar c : cut) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += suffix;
    line += u'"';
}

QString csvField(QStringView text) {
    QString field;
    appendField(field, text);
    return field;
}

QString cannotCreate(const QString& name) {
    return QStringLiteral("レポートファイル「%1」を作れません").arg(name);
}

} // namespace

Report::Report(CodePage codePage)
    : codePage_(std::move(codePage)), file_(std::make_unique<TextFile>()) {}

Report::~Report() {
    CloseReport();
}

bool Report::isOpen() const {
    return file_->isOpen();
}

void Report::OpenReport(const QString& machineName, const QString& driveText) {
    CloseReport();
    const QString driveLetter = driveText.left(1);
    fileName_ = machineName + u'-' + driveLetter + QStringLiteral(".csv");

    // The name must stay one file in the current folder: refuse before touching the disc.
    if (machineName.contains(QChar(u'\0')) || driveLetter.contains(QChar(u'\0')))
        throw RunError(
            RunError::PathFileAccess,
            QStringLiteral("マシン名「%1」はファイル名に使えません: NUL 文字を含んでいます")
                .arg(cutAtNul(machineName)));
    if (machineName.contains(u'/') || driveLetter.contains(u'/'))
        throw RunError(RunError::PathFileAccess,
                       QStringLiteral("マシン名「%1」はファイル名に使えません: 「/」を含んでいます")
                           .arg(machineName));

    if (const int err = file_->create(QFile::encodeName(fileName_)))
        throw RunError::fromErrno(err, cannotCreate(fileName_));
    try {
        writeLine(QStringLiteral("Machine,Drive,Time"));
        writeLine(csvField(machineName) + u',' + csvField(driveLetter) + u',' +
                  QTime::currentTime().toString(Qt::TextDate));
        writeLine(QString());
        writeLine(QStringLiteral("Artist,Title,FileName,Comment,PathName"));
        writeLine(QString());
    } catch (const RunError&) {
        file_->close();
        throw;
    }
}

void Report::WriteSuccessRow(const QString& artist, const QString& title, const QString& bareName,
                             const QString& comment, const QString& fullPath) {
    QString line;
    line.reserve(artist.size() + title.size() + bareName.size() + comment.size() + fullPath.size() +
                 16);
    appendField(line, artist);
    line += u',';
    appendField(line, title);
    line += u',';
    appendField(line, bareName, u"(", u")");
    line += u',';
    appendField(line, comment);
    line += u',';
    appendField(line, fullPath);
    writeLine(line);
}

void Report::WriteFailureRow() {
    writeLine(QStringLiteral(" , , , , "));
}

void Report::CloseReport() {
    // A late close error (possible only on network file systems) has nowhere to go while the
    // application ends; the lines themselves were accepted by the system when written.
    file_->close();
}

void Report::writeLine(QString line) {
    // One write per line, line end included, so a line never lingers in the process.
    line += QLatin1String("\r\n");
    if (const int err = file_->write(codePage_.fromUnicode(line)))
        throw RunError::fromErrno(
            err, QStringLiteral("レポートファイル「%1」に書き込めません").arg(fileName_));
}
