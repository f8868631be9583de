#include "streamfinder.h"

#include <algorithm>
#include <cstring>

namespace vbmp3 {

namespace {

constexpr size_t kChunk = 64 * 1024;
// Room behind a candidate for its frame and the next header: the longest frame is 1729 bytes
// (MPEG-1 layer II, 384 kbit/s, 32 kHz, padded).
constexpr size_t kLookahead = 2048;
static_assert(kChunk > 2 * kLookahead);

} // namespace

bool StreamFinder::find(FileWindow& head, uint64_t start, uint64_t end) {
    if (start >= end || end - start < 4)
        return false;
    uint64_t limit = start + std::min(end - start, kWindow);
    int falseSyncs = 0;
    const uint8_t* p = head.get(start, 4);
    if (p && header_.parse(p)) {
        if (confirmed(head, start, end, limit))
            return true;
        falseSyncs = 1;
    }
    return scan(start + 1, end, limit, falseSyncs);
}

bool StreamFinder::confirmed(FileWindow& win, uint64_t pos, uint64_t end, uint64_t limit) {
    uint64_t next = pos + static_cast<uint64_t>(header_.frameLength());
    MpegHeader second;
    const uint8_t* p = nullptr;
    if (next != end && (next + 4 > limit || !(p = win.get(next, 4)) || !second.parse(p) ||
                        !second.sameStream(header_)))
        return false;
    pos_ = pos;
    return true;
}

bool StreamFinder::scan(uint64_t pos, uint64_t end, uint64_t limit, int falseSyncs) {
    while (pos + 4 <= limit) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, limit - pos));
        if (!scan_.load(pos, n))
            return false;
        const uint8_t* buf = scan_.get(pos, n);
        // candidates stop short of the chunk's end so that their next header is in it too
        uint64_t stop = pos + n == limit ? limit - 3 : pos + n - kLookahead;
        const uint8_t* e = buf + (stop - pos);
        for (const uint8_t* p = buf; p < e; ++p) {
            p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(e - p)));
            if (!p)
                break;
            if (!header_.parse(p))
                continue;
            if (confirmed(scan_, pos + static_cast<uint64_t>(p - buf), end, limit))
                return true;
            if (++falseSyncs == kMaxFalseSyncs)
                return false;
        }
        pos = stop;
    }
    return false;
}

} // namespace vbmp3
