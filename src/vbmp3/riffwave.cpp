/*
 * Walks the chunks after a RIFF/WAVE header, at most kMaxChunks of them. The fmt chunk's format
 * tag decides between MPEG Layer III and another format, and the bounds of the data chunk are
 * recorded only after an MPEG fmt chunk.
 */
#include "riffwave.h"

#include "filewindow.h"

#include <cstring>

namespace vbmp3 {

namespace {

constexpr uint16_t kMpegLayer3 = 0x0055;
constexpr int kMaxChunks = 64; // fmt and data come first in any real file

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

} // namespace

RiffWave::Kind RiffWave::read(FileWindow& win, uint64_t pos, uint64_t end) {
    // Fewer than 12 bytes, or no RIFF and WAVE markers, means no container, and the caller takes
    // the range as plain audio.
    const uint8_t* p = pos <= end && end - pos >= 12 ? win.get(pos, 12) : nullptr;
    if (!p || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return Kind::None;
    bool mpeg = false;
    uint64_t chunk = pos + 12;
    for (int i = 0; i < kMaxChunks && end - chunk >= 8; ++i) {
        if (!(p = win.get(chunk, 8)))
            break;
        uint64_t body = chunk + 8;
        uint64_t size = le32(p + 4);
        if (std::memcmp(p, "fmt ", 4) == 0) {
            const uint8_t* f = size >= 2 && end - body >= 2 ? win.get(body, 2) : nullptr;
            if (!f)
                break;
            if ((f[0] | f[1] << 8) != kMpegLayer3)
                return Kind::Other;
            mpeg = true;
        } else if (std::memcmp(p, "data", 4) == 0) {
            if (!mpeg)
                break;
            dataStart_ = body;
            // streaming writers leave the size at 0 or all ones
            dataEnd_ = size == 0 || size > end - body ? end : body + size;
            return Kind::Mpeg;
        }
        // Chunk bodies are padded to an even size, and a chunk reaching past end stops the walk.
        if (size + (size & 1) > end - body)
            break;
        chunk = body + size + (size & 1);
    }
    return Kind::None;
}

} // namespace vbmp3
