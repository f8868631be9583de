// A RIFF/WAVE container where the audio starts. Files named .mp3 are sometimes MPEG Layer III
// wrapped in one, whose data chunk holds a plain MPEG stream.
#pragma once

#include <cstdint>

namespace vbmp3 {

class FileWindow;

class RiffWave {
public:
    enum class Kind {
        None,  // no RIFF/WAVE there, or one whose chunks cannot be followed
        Mpeg,  // MPEG Layer III in [dataStart(), dataEnd())
        Other, // a WAVE of some other format, such as PCM
    };

    Kind read(FileWindow& win, uint64_t pos, uint64_t end);
    uint64_t dataStart() const { return dataStart_; }
    uint64_t dataEnd() const { return dataEnd_; }

private:
    uint64_t dataStart_ = 0;
    uint64_t dataEnd_ = 0;
};

} // namespace vbmp3
