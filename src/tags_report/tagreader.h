#pragma once

#include "main_window/codepage.h"

#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class Report;
class Vbmp3Library;

// Reads one file's tag through our MP3 library, shows it and writes its report row.
class TagReader {
public:
    TagReader(Vbmp3Library& library, Report& report, CodePage codePage, QLineEdit* machineBox,
              std::array<QLabel*, 3> tagLabels);

    // `filname`: the file's full path; `fil2`: its bare name. Errors go to the caller.
    void MP3_open(const QString& filname, const QString& fil2);

private:
    Vbmp3Library& library_;
    Report& report_;
    CodePage codePage_;
    QLineEdit* machineBox_;
    std::array<QLabel*, 3> tagLabels_;
};
