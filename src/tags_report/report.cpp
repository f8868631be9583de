#include "report.h"

#include "csvfield.h"
#include "currentfolder.h"
#include "messagelanguage.h"
#include "pathseparator.h"
#include "runerror.h"
#include "scriptrows.h"
#include "textfile.h"
#include "utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// A field's bytes up to its first NUL.
std::string_view cutAtNul(std::string_view bytes) {
    const size_t nul = bytes.find('\0');
    return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

// A field ends at its first NUL, so no NUL reaches the catalogue.
void appendField(std::string& line, std::string_view text, std::string_view prefix = {},
                 std::string_view suffix = {}) {
    appendCsvField(line, cutAtNul(text), prefix, suffix);
}

// Whether `name` starts at a root: "/", and on Windows "\\server" or "c:\".
bool isFullPath(std::string_view name) {
    const bool drive =
        PathSeparator == '\\' && name.size() > 2 && name[1] == ':' && isPathSeparator(name[2]);
    return drive || (!name.empty() && isPathSeparator(name[0]));
}

// A name as people read it, whole: started from a menu, nobody knows the current folder.
std::string fullName(const std::string& name) {
    if (isFullPath(name))
        return CodePage::displayName(name);
    std::string folder = CodePage::displayName(currentFolder());
    if (!folder.ends_with(PathSeparator))
        folder += PathSeparator;
    return folder + CodePage::displayName(name);
}

std::string cannotCreate(const std::string& name) {
    return localized("レポートファイル「" + fullName(name) + "」を作れません",
                     "cannot create catalogue file '" + fullName(name) + "'");
}

std::string cannotReplace(const std::string& name) {
    return localized("レポートファイル「" + fullName(name) + "」を置き換えられません",
                     "cannot replace catalogue file '" + fullName(name) + "'");
}

// What the report's file refused, after `what` could not be done. Opened without following a
// link at its end, so ELOOP means the name itself is a link.
RunError fileError(int err, const std::string& what) {
    if (err == ELOOP || err == TextFile::NotRegularFile)
        return RunError(
            RunError::PathFileAccess,
            what + ": " +
                (err == ELOOP ? localized("シンボリックリンクです", "is a symbolic link")
                              : localized("通常のファイルではありません", "not a regular file")));
    // The user can do something about it: the old catalogue is open in a spreadsheet.
    if (err == TextFile::InUse)
        return RunError(
            RunError::PermissionDenied,
            what + localized(": ほかのプログラムが使用中です。閉じてからもう一度検索してください",
                             ": in use by another program; close it and search again"));
    return RunError::fromErrno(err, what);
}

// The default name says what the file holds.
const char* extensionOf(CatalogueFormat format) {
    switch (format) {
    case CatalogueFormat::Tsv:
        return ".tsv";
    case CatalogueFormat::Jsonl:
        return ".jsonl";
    case CatalogueFormat::Classic:
    case CatalogueFormat::Csv:
        break;
    }
    return ".csv";
}

// The clock time as hours, minutes and seconds.
std::string timeOfDay() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "00:00:00";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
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

void Report::OpenReport(const std::string& machineName, const std::string& driveText) {
    CloseReport();
    opened_ = false;
    // The drive's letter, or a network share's name where no letter stands for it: the text
    // before its colon ("music: [\\nas\music]").
    const size_t colon = driveText.find(':');
    const size_t letterLength =
        colon != std::string::npos && colon > 0 ? colon : utf8::firstCharacterLength(driveText);
    const std::string driveLetter = driveText.substr(0, letterLength);
    fileName_ = machineName + '-' + driveLetter + extensionOf(destination_.format);

    // The name must stay one file in the current folder: refuse before touching the disc.
    if (machineName.find('\0') != std::string::npos || driveLetter.find('\0') != std::string::npos)
        throw RunError(RunError::PathFileAccess,
                       localized("マシン名「" + std::string(cutAtNul(machineName)) +
                                     "」はファイル名に使えません: NUL 文字を含んでいます",
                                 "machine name '" + std::string(cutAtNul(machineName)) +
                                     "' cannot name a file: it holds a NUL character"));
    const std::string name = machineName + driveLetter;
    if (const auto separator = std::find_if(name.begin(), name.end(), isPathSeparator);
        separator != name.end())
        throw RunError(RunError::PathFileAccess,
                       localized("マシン名「" + machineName + "」はファイル名に使えません: 「" +
                                     *separator + "」を含んでいます",
                                 "machine name '" + machineName +
                                     "' cannot name a file: it holds '" + *separator + "'"));

    if (destination_.standardOutput)
        fileName_.assign(1, '-'); // what the command line calls it
    else if (!destination_.path.empty())
        fileName_ = destination_.path;
    const int err = destination_.standardOutput ? file_->openStandardOutput()
                    : destination_.replaceWhole ? file_->createReplacement(fileName_)
                                                : file_->create(fileName_);
    if (err != 0)
        throw fileError(err, cannotCreate(fileName_));
    opened_ = true;
    rows_ = 0;
    try {
        writeHeader(machineName, driveLetter);
    } catch (const RunError&) {
        file_->discard();
        throw;
    }
}

void Report::writeHeader(const std::string& machineName, const std::string& driveLetter) {
    const std::string mark = destination_.byteOrderMark ? "\xEF\xBB\xBF" : "";
    if (destination_.format != CatalogueFormat::Classic) {
        const std::string names = ScriptRows(destination_.format).header();
        if (!mark.empty() || !names.empty())
            write(mark + names);
        return;
    }
    writeLine(mark + "Machine,Drive,Time");
    std::string machineLine;
    appendField(machineLine, codePage_.fromText(machineName));
    machineLine += ',';
    appendField(machineLine, codePage_.fromText(driveLetter));
    machineLine += ',';
    machineLine += codePage_.fromText(timeOfDay());
    writeLine(std::move(machineLine));
    writeLine({});
    writeLine("Artist,Title,FileName,Comment,PathName");
    writeLine({});
}

void Report::WriteSuccessRow(std::string_view artist, std::string_view title,
                             std::string_view bareName, std::string_view comment,
                             std::string_view fullPath) {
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
    write(line);
    ++rows_;
}

void Report::WriteFailureRow() {
    writeLine(" , , , , ");
    ++rows_;
}

void Report::WriteEntryRow(const CatalogueEntry& entry) {
    ScriptRows(destination_.format).format(entry, rowBuffer_);
    write(rowBuffer_);
    ++rows_;
}

std::string Report::location() const {
    return fullName(fileName_);
}

void Report::CloseReport() {
    // A late close error (possible only on network file systems) has nowhere to go while the
    // application ends; the lines themselves were accepted by the system when written.
    file_->close();
}

void Report::keep() {
    if (const int err = file_->replace(); err != 0)
        throw fileError(err, cannotReplace(fileName_));
}

void Report::writeLine(std::string line) {
    line += "\r\n";
    write(line);
}

void Report::write(std::string_view wholeLine) {
    // One write per line, line end included, so a line never lingers in the process.
    const int err = file_->write(wholeLine);
    if (err == 0)
        return;
    RunError error =
        RunError::fromErrno(err, localized("レポートファイル「" + fileName_ + "」に書き込めません",
                                           "cannot write catalogue file '" + fileName_ + "'"));
    if (!file_->tornWriteLeft())
        throw error;
    // Whoever reads it must know that its last line is not whole.
    throw RunError(error.number(),
                   error.message() +
                       localized("。書きかけの最後の行は取り消せませんでした",
                                 "; the last line, written in part, could not be taken back"));
}
