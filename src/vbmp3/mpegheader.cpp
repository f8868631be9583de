/*
 * Decodes a 4-byte MPEG audio frame header into version, layer, bit rate, sampling rate, channel
 * count, samples per frame and frame length, and gives from these the offset of a Xing/Info
 * header.
 */
#include "mpegheader.h"

namespace vbmp3 {

namespace {

// kbit/s by [row][index]; rows: MPEG-1 layer I, II, III, MPEG-2/2.5 layer I, II and III.
const int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

const int kSampleRates[3] = {44100, 48000, 32000};

} // namespace

bool MpegHeader::parse(const uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    int versionBits = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int bitRateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    // Refuses reserved version and layer codes, free-format and invalid bit-rate indexes, the
    // reserved sampling-rate index and the reserved emphasis value.
    if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
        rateIndex == 3 || (p[3] & 3) == 2)
        return false;
    version_ = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    layer_ = 4 - layerBits;
    int row = version_ == 1 ? layer_ - 1 : (layer_ == 1 ? 3 : 4);
    bitRate_ = kBitRates[row][bitRateIndex];
    // MPEG-1 rates are halved for MPEG-2 and quartered for MPEG-2.5; for example, 44100 becomes
    // 22050 or 11025.
    sampleRate_ = kSampleRates[rateIndex] / (version_ == 1 ? 1 : version_ == 2 ? 2 : 4);
    channels_ = (p[3] >> 6) == 3 ? 1 : 2;
    int padding = (p[2] >> 1) & 1;
    if (layer_ == 1) {
        samplesPerFrame_ = 384;
        frameLength_ = (12 * bitRate_ * 1000 / sampleRate_ + padding) * 4;
    } else if (layer_ == 2 || version_ == 1) {
        samplesPerFrame_ = 1152;
        // For example, MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 18,432,000 / 44100 = 417
        // bytes, or 418 when padded.
        frameLength_ = 144 * bitRate_ * 1000 / sampleRate_ + padding;
    } else {
        samplesPerFrame_ = 576;
        frameLength_ = 72 * bitRate_ * 1000 / sampleRate_ + padding;
    }
    return frameLength_ > 4;
}

int MpegHeader::xingOffset() const {
    // 4 header bytes plus the side information
    if (version_ == 1)
        return 4 + (channels_ == 1 ? 17 : 32);
    return 4 + (channels_ == 1 ? 9 : 17);
}

} // namespace vbmp3
