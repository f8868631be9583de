#pragma once

#include "catalogueentry.h"
#include "catalogueformat.h"
#include "codepage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TextFile;

// The CSV catalogue of one search: a header block naming machine, drive and time, then one
// row per file the MP3 library opened. Each line goes to the system as soon as it is written.
class Report {
public:
    explicit Report(CodePage codePage = CodePage::system());
    ~Report(); // closes an open report
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Where the next report goes, when not where the window puts it.
    struct Destination {
        // The file (as the system names it); empty: the window's name in the current folder.
        std::string path;
        // Standard output instead of a file: whatever it is, the caller chose it.
        bool standardOutput = false;
        // The file starts with a UTF-8 byte order mark, by which spreadsheets know UTF-8.
        bool byteOrderMark = false;
        // The window's catalogue, or one for scripts: a line of column names, then a row for
        // every file counted (WriteEntryRow), in UTF-8.
        CatalogueFormat format = CatalogueFormat::Classic;
        // The file is written beside its name and takes that name only at keep(): until then,
        // and for good where keep() never comes, whatever stood there stays as it was.
        bool replaceWhole = false;
    };
    void setDestination(Destination destination) { destination_ = std::move(destination); }

    // Creates (or empties) "<machineName>-<drive>.csv" in the current folder (the drive: the
    // text before driveText's colon, its letter or a network share's name), or the destination
    // set, and writes the header block. Throws RunError naming the file and the reason; the
    // report is then closed. The machine name is refused where it could not name the window's
    // file, wherever the report goes.
    // `machineName` and `driveText` are UTF-8.
    void OpenReport(const std::string& machineName, const std::string& driveText);
    // The fields in the report's code page, as our MP3 library gives them. Throws RunError;
    // the lines written before stay in the file.
    void WriteSuccessRow(std::string_view artist, std::string_view title, std::string_view bareName,
                         std::string_view comment, std::string_view fullPath);
    void WriteFailureRow();
    // A row of a catalogue for scripts. Throws RunError as the others.
    void WriteEntryRow(const CatalogueEntry& entry);
    // Every line is already with the system, so closing cannot lose one; no-op when closed.
    void CloseReport();
    // Puts a report that replaces its file whole in that file's place, closing it first; no-op
    // for any other. Throws RunError naming the file and the reason: the previous file stays.
    // A report not kept is removed by the next OpenReport or the destructor.
    void keep();

    bool isOpen() const;
    // The format of the open (or last) report.
    CatalogueFormat format() const { return destination_.format; }
    // Whether the last OpenReport got its file (or standard output), whatever became of the
    // header: what failed after that is a write, not a refusal.
    bool wasOpened() const { return opened_; }
    const std::string& fileName() const { return fileName_; } // the open (or last) report
    // The open (or last) report's full path, as people read it.
    std::string location() const;
    // Rows written since the report was opened.
    int64_t rows() const { return rows_; }

private:
    void writeLine(std::string line);
    void writeHeader(const std::string& machineName, const std::string& driveLetter);
    void write(std::string_view wholeLine);

    CodePage codePage_;
    std::unique_ptr<TextFile> file_;
    Destination destination_;
    std::string fileName_;
    std::string rowBuffer_;
    int64_t rows_ = 0;
    bool opened_ = false;
};
