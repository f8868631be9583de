// Finds where the MPEG audio stream starts: the first frame header, within a bounded window,
// that is confirmed by a header of the same stream where its frame ends (or whose frame ends
// the audio). Past junk, the confirming header must be confirmed in turn.
#pragma once

#include "filewindow.h"
#include "mpegheader.h"

#include <cstddef>
#include <cstdint>

namespace vbmp3 {

class StreamFinder {
public:
    // How far past start a stream is looked for.
    static constexpr uint64_t kWindow = 1 << 20;
    // Headers that were not confirmed before the search gives up.
    static constexpr int kMaxFalseSyncs = 512;

    void reset(const FileHandle* file) { scan_.reset(file); }

    // Looks in [start, end) (end: where the audio ends). head is tried first, so the usual
    // file, whose first frame stands at start, costs no read beyond it.
    bool find(FileWindow& head, uint64_t start, uint64_t end);
    uint64_t position() const { return pos_; }
    const MpegHeader& header() const { return header_; }

private:
    bool scan(FileWindow& head, uint64_t start, uint64_t end, uint64_t limit, int falseSyncs);
    // Where the frame of h at pos ends, when a header of h's stream stands there within
    // limit (into found); 0 otherwise.
    static uint64_t next(FileWindow& win, const MpegHeader& h, uint64_t pos, uint64_t limit,
                         MpegHeader& found);

    FileWindow scan_{64 * 1024}; // kept across files
    uint64_t pos_ = 0;
    MpegHeader header_;
};

} // namespace vbmp3
