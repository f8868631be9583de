#include "vbrheader.h"

#include "filewindow.h"
#include "mpegheader.h"

#include <cstring>

namespace vbmp3 {

namespace {

constexpr int kVbriOffset = 36; // after the header and 32 bytes, whatever the stream
constexpr uint8_t kXingFrames = 1;
constexpr uint8_t kXingBytes = 2;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

void VbrHeader::read(FileWindow& win, uint64_t pos, const MpegHeader& first) {
    *this = VbrHeader{};
    const uint8_t* p = nullptr;
    const int off = first.xingOffset();
    // tag, flags, then the counts the flags name, in order; without a frame count it is no use
    if (first.frameLength() >= off + 12 && (p = win.get(pos + off, 12)) &&
        (std::memcmp(p, "Xing", 4) == 0 || std::memcmp(p, "Info", 4) == 0) &&
        (p[7] & kXingFrames)) {
        kind_ = p[0] == 'X' ? Kind::Xing : Kind::Info;
        frames_ = be32(p + 8);
        if ((p[7] & kXingBytes) && first.frameLength() >= off + 16 &&
            (p = win.get(pos + off + 12, 4)))
            bytes_ = be32(p);
    } else if (first.frameLength() >= kVbriOffset + 18 && (p = win.get(pos + kVbriOffset, 18)) &&
               std::memcmp(p, "VBRI", 4) == 0) {
        // tag, version, delay, quality, bytes, frames
        kind_ = Kind::Vbri;
        bytes_ = be32(p + 10);
        frames_ = be32(p + 14);
    }
    if (frames_ == 0)
        *this = VbrHeader{};
}

} // namespace vbmp3
