#pragma once

#include "codepage.h"

#include <string>

class PrefetchedFiles;
class Report;
class TagView;
class Vbmp3Library;

// Reads one file's tag through our MP3 library, shows it and writes its report row.
class TagReader {
public:
    TagReader(Vbmp3Library& library, Report& report, CodePage codePage, TagView& view);

    // `filname`: the file's full path; `fil2`: its bare name; both as the system names them.
    // Errors go to the caller.
    void MP3_open(const std::string& filname, const std::string& fil2);
    // Where files read ahead are taken from; null: every file is read here.
    void setPrefetched(PrefetchedFiles* files) { prefetched_ = files; }

private:
    // Has the library write its texts in the report's code page, at the first file.
    void agreeCodePage();

    Vbmp3Library& library_;
    Report& report_;
    CodePage codePage_;
    TagView& view_;
    PrefetchedFiles* prefetched_ = nullptr;
    bool pageAgreed_ = false;
    bool convertTexts_ = false; // the library's texts are UTF-8, converted to the page here
};
