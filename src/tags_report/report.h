#pragma once

#include "codepage.h"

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

    // Creates (or empties) "<machineName>-<first char of driveText>.csv" in the current
    // folder and writes the header block. Throws RunError naming the file and the reason;
    // the report is then closed.
    // `machineName` and `driveText` are UTF-8.
    void OpenReport(const std::string& machineName, const std::string& driveText);
    // The fields in the report's code page, as our MP3 library gives them. Throws RunError;
    // the lines written before stay in the file.
    void WriteSuccessRow(std::string_view artist, std::string_view title, std::string_view bareName,
                         std::string_view comment, std::string_view fullPath);
    void WriteFailureRow();
    // Every line is already with the system, so closing cannot lose one; no-op when closed.
    void CloseReport();

    bool isOpen() const;
    const std::string& fileName() const { return fileName_; } // the open (or last) report

private:
    void writeLine(std::string line);
    void write(std::string_view wholeLine);

    CodePage codePage_;
    std::unique_ptr<TextFile> file_;
    std::string fileName_;
    std::string rowBuffer_;
};
