#pragma once

#include "filerecord.h"

#include <cstdint>
#include <string>

class Vbmp3Library;
struct RecordInfo;

// Reads the whole record of one file through our library's vbmp3_readRecord. It keeps no
// state of its own: any number of threads may read through one reader at once.
class RecordReader {
public:
    // Looks the library's routines up now: throws RunError 48 or 453 when one is missing.
    explicit RecordReader(Vbmp3Library& library);

    // The record of the file the system names `path`. Throws std::bad_alloc where its texts do
    // not fit in memory.
    FileRecord read(const std::string& path) const;

private:
    // The platform's part: which routine reads, and by which name.
    static const char* routineName();
    static int16_t call(void* routine, const std::string& path, RecordInfo& record);
    static int openError(int systemError);

    void* read_;
    void* free_;
};
