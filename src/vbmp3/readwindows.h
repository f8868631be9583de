// What our MP3 library reads of a file first, and the size of the ID3v2 tag at the start of the
// file, known by this one parser of the tag's header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vbmp3 {

// The first bytes of every file: the ID3v2 header and, in most files, the frames it wants.
constexpr size_t kHeadRead = 4096;
// The last bytes: ID3v1, the APEv2 footer and its items.
constexpr size_t kTailRead = 1024;
constexpr size_t kId3v2HeaderSize = 10;

// The bytes a tag whose header is the 10 bytes at `h` takes (header, frames, padding, footer),
// or 0 when they are no ID3v2 header. A footer follows the frames only in version 2.4.
inline uint64_t id3v2TagSize(const uint8_t* h) {
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] < 2 || h[3] > 4 || h[4] == 0xFF ||
        ((h[6] | h[7] | h[8] | h[9]) & 0x80))
        return 0;
    const uint64_t body =
        uint64_t(h[6]) << 21 | uint64_t(h[7]) << 14 | uint64_t(h[8]) << 7 | uint64_t(h[9]);
    return kId3v2HeaderSize + body + (h[3] == 4 && (h[5] & 0x10) ? kId3v2HeaderSize : 0);
}

} // namespace vbmp3
