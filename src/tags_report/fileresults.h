#pragma once

#include "fileresult.h"

#include <string>

// Files read ahead of the tag reader, handed over on request as our library's results.
class FileResults {
public:
    virtual ~FileResults() = default;
    // Puts the result of reading the file at `path` (as the system names it) into `result`;
    // false when none is held for it, and the tag reader reads it.
    virtual bool take(const std::string& path, FileResult& result) = 0;
};
