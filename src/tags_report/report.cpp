#include "report.h"

#include "main_window/runerror.h"
#include "tags_report/textfile.h"

#include <QDir>
#include <QFile>
#include <QTime>

#include <cerrno>
#include <cstring>

namespace {

// Tag texts come as fixed-width fields; what follows the first NUL is not text.
QStringView cutAtNul(QStringView text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// A field's bytes up to its first NUL.
QByteArrayView cutAtNul(QByteArrayView bytes) {
    const void* nul = std::memchr(bytes.data(), 0, static_cast<size_t>(bytes.size()));
    return nul ? bytes.first(static_cast<const char*>(nul) - bytes.data()) : bytes;
}

bool needsQuotes(QByteArrayView bytes) {
    // memchr looks at many bytes at once; most fields hold none of the four.
    const auto has = [&](char c) {
        return std::memchr(bytes.data(), c, static_cast<size_t>(bytes.size())) != nullptr;
    };
    return has(',') || has('"') || has('\r') || has('\n');
}

void append(std::string& line, QByteArrayView bytes) {
    line.append(bytes.data(), static_cast<size_t>(bytes.size()));
}

// RFC 4180, but only where needed: a plain field stays byte for byte as it was. `prefix` and
// `suffix` belong to the field, inside any quotes. Working on the encoded bytes is safe in
// UTF-8 and in code page 932 alike: neither uses these four ASCII bytes inside a character.
void appendField(std::string& line, QByteArrayView text, QByteArrayView prefix = {},
                 QByteArrayView suffix = {}) {
    const QByteArrayView cut = cutAtNul(text);
    if (!needsQuotes(cut)) {
        append(line, prefix);
        append(line, cut);
        append(line, suffix);
        return;
    }
    line += '"';
    append(line, prefix);
    for (const char c : cut) {
        if (c == '"')
            line += '"';
        line += c;
    }
    append(line, suffix);
    line += '"';
}

// Named by its whole path: started from a menu, nobody knows the current folder.
QString cannotCreate(const QString& name) {
    return QStringLiteral("レポートファイル「%1」を作れません")
        .arg(QDir::current().absoluteFilePath(name));
}

// The name is one component, so ELOOP can only mean the name itself is a link.
RunError cannotCreateError(int err, const QString& name) {
    if (err == ELOOP || err == TextFile::NotRegularFile)
        return RunError(
            RunError::PathFileAccess,
            QStringLiteral("%1: %2").arg(
                cannotCreate(name), err == ELOOP ? QStringLiteral("シンボリックリンクです")
                                                 : QStringLiteral("通常のファイルではありません")));
    return RunError::fromErrno(err, cannotCreate(name));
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
        throw cannotCreateError(err, fileName_);
    try {
        writeLine("Machine,Drive,Time");
        std::string machineLine;
        appendField(machineLine, codePage_.fromUnicode(machineName));
        machineLine += ',';
        appendField(machineLine, codePage_.fromUnicode(driveLetter));
        machineLine += ',';
        append(machineLine, codePage_.fromUnicode(QTime::currentTime().toString(Qt::TextDate)));
        writeLine(std::move(machineLine));
        writeLine({});
        writeLine("Artist,Title,FileName,Comment,PathName");
        writeLine({});
    } catch (const RunError&) {
        file_->close();
        throw;
    }
}

void Report::WriteSuccessRow(const QString& artist, const QString& title, const QString& bareName,
                             const QString& comment, const QString& fullPath) {
    const auto encoded = [this](const QString& text) { return codePage_.fromUnicode(text); };
    const QByteArray fields[] = {encoded(artist), encoded(title), encoded(bareName),
                                 encoded(comment), encoded(fullPath)};
    WriteSuccessRow(QByteArrayView(fields[0]), QByteArrayView(fields[1]), QByteArrayView(fields[2]),
                    QByteArrayView(fields[3]), QByteArrayView(fields[4]));
}

void Report::WriteSuccessRow(QByteArrayView artist, QByteArrayView title, QByteArrayView bareName,
                             QByteArrayView comment, QByteArrayView fullPath) {
    // One buffer for every row: a search writes one row per file.
    std::string& line = rowBuffer_;
    line.clear();
    appendField(line, artist);
    line += ',';
    appendField(line, title);
    line += ',';
    appendField(line, bareName, "(", ")");
    line += ',';
    appendField(line, comment);
    line += ',';
    appendField(line, fullPath);
    line += "\r\n";
    write(QByteArrayView(line));
}

void Report::WriteFailureRow() {
    writeLine(" , , , , ");
}

void Report::CloseReport() {
    // A late close error (possible only on network file systems) has nowhere to go while the
    // application ends; the lines themselves were accepted by the system when written.
    file_->close();
}

void Report::writeLine(std::string line) {
    line += "\r\n";
    write(QByteArrayView(line));
}

void Report::write(QByteArrayView wholeLine) {
    // One write per line, line end included, so a line never lingers in the process.
    if (const int err = file_->write(wholeLine))
        throw RunError::fromErrno(
            err, QStringLiteral("レポートファイル「%1」に書き込めません").arg(fileName_));
}
