// The 128-byte ID3v1 / ID3v1.1 tag at the end of a file.
#pragma once

#include <cstdint>
#include <string_view>

namespace vbmp3 {

class TagFields;
class TextCodec;

class Id3v1Tag {
public:
    static constexpr int kSize = 128;
    static bool present(const uint8_t* p) { return p[0] == 'T' && p[1] == 'A' && p[2] == 'G'; }
    // Fills the still empty fields from the 128 bytes at p.
    static void read(const uint8_t* p, TextCodec& codec, TagFields& fields);
};

// Name of an ID3v1 genre number; empty when the number has none.
std::string_view genreName(int index);

} // namespace vbmp3
