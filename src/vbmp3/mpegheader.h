// One MPEG audio frame header (MPEG 1, 2 and 2.5; layers I, II and III).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vbmp3 {

class MpegHeader {
public:
    // Parses the 4 bytes at p; false when they are not a usable frame header
    // (bad sync, reserved values, free-format bit rate).
    bool parse(const uint8_t* p);

    // Same stream: version, layer, sampling rate and mono or not agree. Bit rate, padding and
    // the kind of stereo change from frame to frame.
    bool sameStream(const MpegHeader& o) const {
        return version_ == o.version_ && layer_ == o.layer_ && sampleRate_ == o.sampleRate_ &&
               channels_ == o.channels_;
    }

    int version() const { return version_; } // 1, 2 or 25 (MPEG-2.5)
    int layer() const { return layer_; }
    int bitRate() const { return bitRate_; } // kbit/s
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int frameLength() const { return frameLength_; }
    int samplesPerFrame() const { return samplesPerFrame_; }
    // Offset from the frame start of a Xing/Info header in a layer III frame.
    int xingOffset() const;

private:
    int version_ = 0; // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int layer_ = 0;
    int bitRate_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    int frameLength_ = 0;
    int samplesPerFrame_ = 0;
};

} // namespace vbmp3
