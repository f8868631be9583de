#include "mp3file.h"

#include "id3v1tag.h"
#include "readwindows.h"

#include <algorithm>
#include <cstring>

namespace vbmp3 {

namespace {

// ID3v2 tags some writers stack at the start, each after the one before.
constexpr int kMaxStackedTags = 64;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

bool Mp3File::open(const NativePath::Char* path) {
    open_ = false;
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
    if (&tail == &tail_) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(size, kTailRead));
        if (!tail_.load(size - n, n))
            return false;
    }

    bool v2 = id3v2_.read(head_, size, codec_, fields_);
    uint64_t audioEnd = size;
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
    for (int i = 0; i < kMaxStackedTags && start < audioEnd; ++i) {
        uint64_t n = Id3v2Tag::sizeAt(head_, start, audioEnd);
        if (n == 0)
            break;
        start += n;
    }
    if (start >= audioEnd)
        return false;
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
    uint64_t audioBytes = end - pos;
    uint64_t frames = 0;
    const uint8_t* p = nullptr;
    int off = first.xingOffset();
    if (first.frameLength() >= off + 12 && (p = head_.get(pos + off, 12)) &&
        (std::memcmp(p, "Xing", 4) == 0 || std::memcmp(p, "Info", 4) == 0) && (p[7] & 1)) {
        frames = be32(p + 8);
    } else if (first.frameLength() >= 36 + 18 && (p = head_.get(pos + 36, 18)) &&
               std::memcmp(p, "VBRI", 4) == 0) {
        frames = be32(p + 14);
    }
    audio_.sampleRate = first.sampleRate();
    audio_.channels = first.channels();
    audio_.bitRate = first.bitRate();
    if (frames > 0) {
        double seconds = double(frames) * first.samplesPerFrame() / first.sampleRate();
        audio_.seconds = static_cast<int>(std::min(seconds, 2e9));
        if (seconds > 0.5)
            audio_.bitRate = static_cast<int>(std::min(audioBytes * 8 / seconds / 1000 + 0.5, 2e9));
    } else {
        audio_.seconds = static_cast<int>(
            std::min<uint64_t>(audioBytes * 8 / (first.bitRate() * 1000ULL), 2000000000));
    }
}

} // namespace vbmp3
