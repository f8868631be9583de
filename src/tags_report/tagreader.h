#pragma once

#include "codepage.h"
#include "filereader.h"

#include <optional>
#include <string>

class FileResults;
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
    // Where results read ahead are taken from; null: every file is read here.
    void setResults(FileResults* results) { results_ = results; }
    // A reader of files for another thread. Throws RunError 48 or 453 when the library or its
    // routine is missing.
    FileReader fileReader() { return reader(); }

private:
    // Made at the first file: the library is loaded then, the report open, its format known.
    FileReader& reader();
    // The row of the scripts' catalogue, from the whole record.
    void writeEntry(const std::string& path, const std::string& name, const FileRecord& record);

    Vbmp3Library& library_;
    Report& report_;
    CodePage codePage_;
    TagView& view_;
    FileResults* results_ = nullptr;
    std::optional<FileReader> reader_;
};
