// Text decoding of tag contents into UTF-8, and encoding of UTF-8 into the caller's code page.
#pragma once

#include "cp932.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vbmp3 {

// UTF-8 bytes kept per field: more than any 128-byte field can take in either code page.
constexpr size_t kTextCap = 1024;

enum class CodePage { Utf8 = 65001, Cp932 = 932 };

// How much of each text a read keeps: what the 128-byte fields can show, or all of it.
enum class TextReach { Fields, Whole };

class TextCodec {
public:
    // The tag readers ask it too how much of a frame or item to look at.
    void setReach(TextReach reach) { reach_ = reach; }
    TextReach reach() const { return reach_; }

    // ID3v2 text of the given encoding byte (0 legacy, 1 UTF-16 with BOM, 2 UTF-16BE, 3 UTF-8).
    // Trailing NULs are dropped, inner NULs separate values which are joined with "/".
    // Replaces out; within the reach's fields at most kTextCap bytes, cut at a character
    // boundary.
    void decode(int encoding, const uint8_t* p, size_t n, std::string& out);
    // 8-bit text: Shift-JIS when it is valid and looks Japanese, else ISO-8859-1.
    void decodeLegacy(const uint8_t* p, size_t n, std::string& out);

    // Writes utf8 into a fixed field, cut at a character boundary, rest zero. In CP932 kana
    // with separate marks are composed and JIS twins taken as the page's own characters.
    void toField(std::string_view utf8, CodePage page, char* field, size_t size);
    // A CP932 path as UTF-8; false when the bytes are not CP932.
    bool pathFromCp932(const char* path, std::string& out);

    // True when the bytes are valid CP932 outside the user-defined area and show Japanese.
    static bool looksShiftJis(const uint8_t* p, size_t n);

private:
    size_t cap() const { return reach_ == TextReach::Whole ? SIZE_MAX : kTextCap; }

    Cp932 cp932_;
    TextReach reach_ = TextReach::Fields;
};

} // namespace vbmp3
