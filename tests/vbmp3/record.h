// The record vbmp3_readRecord fills, its texts copied out and the record freed.
#pragma once

#include "vbmp3.h"

#include <cstring>
#include <string>

struct Record {
    int16_t result = -1;
    // as vbmp3_freeRecord leaves it: its texts "" again
    RecordInfo info{};
    std::string title, artist, album, year, track, genre, comment;
    // no text was null
    bool textsSet = false;
};

template <typename Char> Record readRecordOf(const Char* path) {
    Record r;
    RecordInfo info;
    std::memset(&info, 0x55, sizeof info); // what it fails to set shows
#if defined(_WIN32)
    if constexpr (sizeof(Char) > 1)
        r.result = vbmp3_readRecordW(path, &info);
    else
#endif
        r.result = vbmp3_readRecord(path, &info);
    const char* const texts[] = {info.title, info.artist, info.album,  info.year,
                                 info.track, info.genre,  info.comment};
    std::string* const out[] = {&r.title, &r.artist, &r.album,  &r.year,
                                &r.track, &r.genre,  &r.comment};
    r.textsSet = true;
    for (size_t i = 0; i < std::size(texts); ++i) {
        r.textsSet = r.textsSet && texts[i];
        *out[i] = texts[i] ? texts[i] : "";
    }
    vbmp3_freeRecord(&info);
    r.info = info;
    return r;
}

inline Record readRecord(const std::string& path) {
    return readRecordOf(path.c_str());
}
