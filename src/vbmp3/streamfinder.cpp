#include "streamfinder.h"

#include <algorithm>
#include <cstring>

namespace vbmp3 {

namespace {

constexpr size_t kChunk = 64 * 1024;
// Room behind a candidate for two frames and the header after them: the longest frame is
// 1729 bytes (MPEG-1 layer II, 384 kbit/s, 32 kHz, padded).
constexpr size_t kLookahead = 4096;
static_assert(kChunk > 2 * kLookahead);

} // namespace

bool StreamFinder::find(FileWindow& head, uint64_t start, uint64_t end) {
    if (start >= end || end - start < 4)
        return false;
    uint64_t limit = start + std::min(end - start, kWindow);
    int falseSyncs = 0;
    const uint8_t* p = head.get(start, 4);
    if (p && header_.parse(p)) {
        MpegHeader second;
        if (start + static_cast<uint64_t>(header_.frameLength()) == end ||
            next(head, header_, start, limit, second)) {
            pos_ = start;
            return true;
        }
        falseSyncs = 1;
    }
    return scan(head, start + 1, end, limit, falseSyncs);
}

uint64_t StreamFinder::next(FileWindow& win, const MpegHeader& h, uint64_t pos, uint64_t limit,
                            MpegHeader& found) {
    uint64_t at = pos + static_cast<uint64_t>(h.frameLength());
    const uint8_t* p = at + 4 <= limit ? win.get(at, 4) : nullptr;
    return p && found.parse(p) && found.sameStream(h) ? at : 0;
}

bool StreamFinder::scan(FileWindow& head, uint64_t pos, uint64_t end, uint64_t limit,
                        int falseSyncs) {
    // a small file is in the head window already
    const bool inHead = pos < limit && head.covers(pos, static_cast<size_t>(limit - pos));
    FileWindow& win = inHead ? head : scan_;
    while (pos + 4 <= limit) {
        size_t n =
            static_cast<size_t>(inHead ? limit - pos : std::min<uint64_t>(kChunk, limit - pos));
        if (!inHead && !scan_.load(pos, n))
            return false;
        const uint8_t* buf = win.get(pos, n);
        // candidates stop short of the chunk's end so that the headers after them are in it too
        uint64_t stop = pos + n == limit ? limit - 3 : pos + n - kLookahead;
        const uint8_t* e = buf + (stop - pos);
        for (const uint8_t* p = buf; p < e; ++p) {
            p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(e - p)));
            if (!p)
                break;
            if (!header_.parse(p))
                continue;
            // Past junk a single following header turns up by chance about once in a GB of
            // noise: a second one is asked for, or a second frame that ends the audio.
            uint64_t at = pos + static_cast<uint64_t>(p - buf);
            MpegHeader second, third;
            uint64_t secondAt = next(win, header_, at, limit, second);
            if (secondAt && (secondAt + static_cast<uint64_t>(second.frameLength()) == end ||
                             next(win, second, secondAt, limit, third))) {
                pos_ = at;
                return true;
            }
            if (++falseSyncs == kMaxFalseSyncs)
                return false;
        }
        pos = stop;
    }
    return false;
}

} // namespace vbmp3
