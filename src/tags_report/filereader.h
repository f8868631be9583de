#pragma once

#include "codepage.h"
#include "fileresult.h"
#include "recordreader.h"

#include "vbmp3.h"

#include <cstdint>
#include <optional>
#include <string>

class Vbmp3Library;

// Reads one file through our library's reentrant read. A reader belongs to one thread at a
// time: its code page's converters keep state; a copy has converters of its own.
class FileReader {
public:
    // What a read gives: the window's fields (ReadInfo) or the whole record (FileRecord).
    enum class Reach { Window, Whole };

    // Looks the library's routines up now: throws RunError 48 or 453 when one is missing.
    FileReader(Vbmp3Library& library, const CodePage& page, Reach reach = Reach::Window);
    FileReader(const FileReader& other);
    FileReader& operator=(const FileReader&) = delete;

    // The file's full path in the page, as the report carries it and the library takes it:
    // its folder and its bare name converted apart, since in code page 932 a character's second
    // byte may be the separator.
    std::string pagePath(const std::string& path, const std::string& name) const;
    // Reads the file the system names `path`, whose name in the page is `pagePath`.
    void read(const std::string& path, const std::string& pagePath, ReadInfo& info) const;
    // The same, by the reader's reach.
    void read(const std::string& path, const std::string& pagePath, FileResult& result) const;
    // A result of the reader's reach for a file not read, for want of what `systemError` names.
    FileResult unread(int systemError) const;
    Reach reach() const { return record_ ? Reach::Whole : Reach::Window; }
    // Whether the library's texts are UTF-8 to be converted to the page: it writes only UTF-8
    // and code page 932 itself.
    bool convertsTexts() const { return libraryPage_ != page_.number(); }
    const CodePage& page() const { return page_; }
    // The errno value of a failed open in `info`, 0 where the file opened but holds no MPEG
    // audio.
    static int openError(const ReadInfo& info);

private:
    // The platform's part: which routine reads, and by which name.
    static const char* routineName();
    static int16_t call(void* routine, const std::string& path, const std::string& pagePath,
                        int32_t page, ReadInfo& info);

    void* routine_;
    std::optional<RecordReader> record_; // the whole record's reader, where that is the reach
    CodePage page_;
    int32_t libraryPage_;
};
