#pragma once

#include <cstdint>
#include <string>

// What our library's whole record of one file holds: every text whole in UTF-8, and the
// stream's facts. Texts are "" and numbers zero where nothing was found.
struct FileRecord {
    bool opened = false; // the file holds MPEG audio
    bool tagged = false;
    // The errno value where the file could not be opened or read; 0 otherwise.
    int openError = 0;
    // The same as the system numbers it (errno, or a Windows error): what a retry looks at.
    int systemError = 0;
    std::string title, artist, album, year, track, genre, comment;
    int version = 0; // 1, 2 or 25 (MPEG-2.5)
    int layer = 0;
    int bitRate = 0; // kbit/s, the average where a header counts the stream
    int sampleRate = 0;
    int channels = 0;
    int lengthFrom = 0; // VBMP3_LENGTH_FROM_...
    int64_t milliseconds = 0;
    // Wherever the file could be opened, MPEG audio or not; size -1 where it could not.
    int64_t size = -1;
    int64_t modified = 0; // seconds since 1970-01-01 UTC

    bool operator==(const FileRecord&) const = default;
};
