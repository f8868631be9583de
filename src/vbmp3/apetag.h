// The APEv1/APEv2 tag at the end of a file (before an ID3v1 tag, if there is one).
#pragma once

#include <cstdint>

namespace vbmp3 {

class FileWindow;
class TagFields;
class TextCodec;

class ApeTag {
public:
    static constexpr int kFooterSize = 32;
    // Reads the tag whose footer ends at footerEnd into the still empty fields. Returns
    // false when there is no valid tag there; start() is then footerEnd.
    bool read(FileWindow& win, uint64_t footerEnd, TextCodec& codec, TagFields& fields);
    // Offset of the first byte of the tag (its header, if it has one).
    uint64_t start() const { return start_; }

private:
    uint64_t start_ = 0;
};

} // namespace vbmp3
