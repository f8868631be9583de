// The Xing, Info or VBRI header an encoder puts in the first frame of a stream: how many frames
// and bytes the stream holds, which gives its length without reading it.
#pragma once

#include <cstdint>

namespace vbmp3 {

class FileWindow;
class MpegHeader;

class VbrHeader {
public:
    // Info is Xing's name in a stream of constant bit rate.
    enum class Kind { None, Xing, Info, Vbri };

    // Reads the header of the frame `first` at pos; Kind::None where it has none that counts
    // its frames.
    void read(FileWindow& win, uint64_t pos, const MpegHeader& first);
    Kind kind() const { return kind_; }
    uint64_t frames() const { return frames_; }
    // The stream's bytes as the header gives them; 0 where it does not.
    uint64_t bytes() const { return bytes_; }

private:
    Kind kind_ = Kind::None;
    uint64_t frames_ = 0;
    uint64_t bytes_ = 0;
};

} // namespace vbmp3
