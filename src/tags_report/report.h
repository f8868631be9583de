#pragma once

#include "main_window/codepage.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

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
    void OpenReport(const QString& machineName, const QString& driveText);
    // Throw RunError; the lines written before stay in the file.
    void WriteSuccessRow(const QString& artist, const QString& title, const QString& bareName,
                         const QString& comment, const QString& fullPath);
    // The same with texts already in the report's code page, as our MP3 library gives them.
    void WriteSuccessRow(QByteArrayView artist, QByteArrayView title, QByteArrayView bareName,
                         QByteArrayView comment, QByteArrayView fullPath);
    void WriteFailureRow();
    // Every line is already with the system, so closing cannot lose one; no-op when closed.
    void CloseReport();

    bool isOpen() const;
    QString fileName() const { return fileName_; } // the open (or last) report

private:
    void writeLine(std::string line);
    void write(QByteArrayView wholeLine);

    CodePage codePage_;
    std::unique_ptr<TextFile> file_;
    QString fileName_;
    std::string rowBuffer_;
};
