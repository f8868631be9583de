#pragma once

#include "filerecord.h"

#include <string>

// One file the walk counted, whatever became of it: a row of the scripts' catalogue.
struct CatalogueEntry {
    enum class Status { Ok, NoTag, NotMpeg, Unreadable };

    // As the system names them: bytes on Linux, UTF-8 on Windows.
    std::string path;
    std::string folder;
    std::string name;
    Status status = Status::Ok;
    std::string error; // why the file could not be read; "" where it was
    const FileRecord* record = nullptr;
};
