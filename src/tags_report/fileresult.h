#pragma once

#include "filerecord.h"

#include "vbmp3.h"

#include <variant>

// What reading one file gave: the fields the window's catalogue takes, or the whole record.
using FileResult = std::variant<ReadInfo, FileRecord>;

// Whether the file held MPEG audio.
inline bool opened(const FileResult& result) {
    return std::visit([](const auto& r) { return r.opened != 0; }, result);
}

// The system's own number for why the file could not be opened or read; 0 where it was, or
// where it held no MPEG audio.
inline int systemErrorOf(const FileResult& result) {
    return std::visit([](const auto& r) { return int(r.systemError); }, result);
}
