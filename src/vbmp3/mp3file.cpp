/*
 * Reads one file's tags and MPEG stream, then derives its audio properties. open() sets the text
 * reach and calls parseOpenFile(), which clears the previous results, runs parse(), then closes
 * the file and detaches the windows whether parsing succeeded or not. parse() reads tags from the
 * head and tail windows, skips any stacked ID3v2 tags, unwraps RIFF/WAVE, and asks the
 * StreamFinder for the first confirmed frame, which readProperties() then measures.
 */
#include "mp3file.h"

#include "id3v1tag.h"
#include "readwindows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vbmp3 {

namespace {

// ID3v2 tags some writers stack at the start, each after the one before.
constexpr int kMaxStackedTags = 64;
// Shorter than this, a header's frame count says too little for an average bit rate.
constexpr double kShortestAverage = 0.5;

// Rounds to the nearest kbit/s and caps at 2e9 so the int cast cannot overflow; for example,
// 4,000,000 bytes over 250 s gives 128 + 0.5, which truncates to 128.
int kbitPerSecond(uint64_t bytes, double seconds) {
    return static_cast<int>(std::min(bytes * 8 / seconds / 1000 + 0.5, 2e9));
}

} // namespace

bool Mp3File::open(const NativePath::Char* path, TextReach reach) {
    open_ = false;
    codec_.setReach(reach);
    return file_.open(path) && parseOpenFile();
}

bool Mp3File::parseOpenFile() {
    hasTag_ = false;
    fields_.clear();
    audio_ = AudioInfo{};
    bool ok = parse();
    file_.close();
    head_.reset(nullptr);
    tail_.reset(nullptr);
    finder_.reset(nullptr);
    open_ = ok;
    return ok;
}

bool Mp3File::parse() {
    const uint64_t size = file_.size();
    head_.reset(&file_);
    tail_.reset(&file_);
    finder_.reset(&file_);
    if (!head_.load(0, kHeadRead))
        return false;
    // A small file is read once; its tail is in the head window.
    FileWindow& tail = head_.covers(0, static_cast<size_t>(size)) ? head_ : tail_;
    // Otherwise up to kTailRead bytes are loaded, ending at the end of the file.
    if (&tail == &tail_) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(size, kTailRead));
        if (!tail_.load(size - n, n))
            return false;
    }

    bool v2 = id3v2_.read(head_, size, codec_, fields_);
    uint64_t audioEnd = size;
    // ID3v1 is copied out and decoded only after APE, so it fills just the fields that ID3v2 and
    // APE left empty.
    uint8_t v1[Id3v1Tag::kSize];
    bool hasV1 = false;
    if (size >= Id3v1Tag::kSize) {
        const uint8_t* p = tail.get(size - Id3v1Tag::kSize, Id3v1Tag::kSize);
        if (p && Id3v1Tag::present(p)) {
            std::memcpy(v1, p, sizeof v1);
            hasV1 = true;
            audioEnd -= Id3v1Tag::kSize;
        }
    }
    bool ape = ape_.read(tail, audioEnd, codec_, fields_);
    if (ape)
        audioEnd = ape_.start();
    if (hasV1)
        Id3v1Tag::read(v1, codec_, fields_);
    hasTag_ = v2 || ape || hasV1;

    // Fields come from the first ID3v2 tag only; the ones after it are passed over.
    uint64_t start = id3v2_.size();
    // Each further tag is stepped over by its header's size, up to kMaxStackedTags of them; a
    // non-tag at start ends the loop.
    for (int i = 0; i < kMaxStackedTags && start < audioEnd; ++i) {
        uint64_t n = Id3v2Tag::sizeAt(head_, start, audioEnd);
        if (n == 0)
            break;
        start += n;
    }
    if (start >= audioEnd)
        return false;
    // A WAVE of another format is refused, and an MPEG one narrows the range to its data chunk.
    switch (riff_.read(head_, start, audioEnd)) {
    case RiffWave::Kind::Other:
        return false;
    case RiffWave::Kind::Mpeg:
        start = riff_.dataStart();
        audioEnd = riff_.dataEnd();
        break;
    case RiffWave::Kind::None:
        break;
    }
    if (!finder_.find(head_, start, audioEnd))
        return false;
    readProperties(finder_.position(), audioEnd, finder_.header());
    return true;
}

void Mp3File::readProperties(uint64_t pos, uint64_t end, const MpegHeader& first) {
    const uint64_t audioBytes = end - pos;
    VbrHeader vbr;
    vbr.read(head_, pos, first);
    const uint64_t frames = vbr.frames();
    audio_.sampleRate = first.sampleRate();
    audio_.channels = first.channels();
    audio_.bitRate = first.bitRate();
    audio_.version = first.version();
    audio_.layer = first.layer();
    audio_.averageBitRate = first.bitRate();
    audio_.lengthFrom = vbr.kind();
    // With a frame count, the length is frames times samples per frame over the sample rate; for
    // example, 1000 frames of 1152 samples at 44100 Hz is about 26.12 s.
    if (frames > 0) {
        double seconds = double(frames) * first.samplesPerFrame() / first.sampleRate();
        audio_.seconds = static_cast<int>(std::min(seconds, 2e9));
        audio_.milliseconds = std::llround(seconds * 1000);
        if (seconds > kShortestAverage) {
            audio_.bitRate = kbitPerSecond(audioBytes, seconds);
            // the header's own count of bytes goes with its count of frames
            if (vbr.kind() != VbrHeader::Kind::Info)
                audio_.averageBitRate =
                    kbitPerSecond(vbr.bytes() ? vbr.bytes() : audioBytes, seconds);
        }
    } else {
        // Without a count, the first frame's bit rate stands for the whole stream; for example,
        // 1,600,000 bytes at 128 kbit/s gives 12,800,000 / 128,000 = 100 s.
        audio_.seconds = static_cast<int>(
            std::min<uint64_t>(audioBytes * 8 / (first.bitRate() * 1000ULL), 2000000000));
        // bits over kbit/s: milliseconds
        const uint64_t bits = audioBytes * 8;
        // Adding half the bit rate before dividing rounds to the nearest millisecond; 12,800,000 /
        // 128 gives 100,000.
        audio_.milliseconds = static_cast<int64_t>((bits + first.bitRate() / 2) / first.bitRate());
    }
}

} // namespace vbmp3
