// Builds MP3 file bytes in code, for tests and the benchmark corpus.
//
//   std::string bytes = mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Utf16, "Title"),
//                                      mp3::comment(mp3::Enc::Latin1, "", "Hello")})
//                     + mp3::frames(20) + mp3::id3v1({.title = "Title"});
//   mp3::writeFile(path, bytes);
//
// Text given as std::string_view is UTF-8 for the Unicode encodings and written byte for byte
// for Enc::Latin1 (so Shift-JIS or ISO-8859-1 bytes can be put in as they are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mp3 {

// ID3v2 text encodings, by their encoding byte.
enum class Enc : uint8_t { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };

// --- MPEG audio ---

struct Format {
    int version = 1;        // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int layer = 3;          // 1, 2 or 3
    int bitRate = 128;      // kbit/s, from the table of that version and layer
    int sampleRate = 44100; // Hz, one of the version's three rates
    bool mono = false;
};

// Length in bytes of one frame of the format (without padding).
int frameLength(const Format& format = {});
// n frames of silence-like data (valid headers, zero payload).
std::string frames(int n, const Format& format = {});
// Like frames(), but the first frame carries a Xing header giving the frame count.
std::string xingFrames(int n, const Format& format = {});

// The header an encoder writes into the first frame of a stream to count it.
enum class VbrTag { Xing, Info, Vbri };
// One frame of the format holding such a header, which counts frameCount frames (itself
// included) and `bytes` bytes. A Xing or Info header with bytes 0 leaves the byte count out.
std::string vbrFrame(VbrTag tag, uint32_t frameCount, uint32_t bytes, const Format& format = {});

// --- ID3v2 ---

struct Frame {
    std::string id;          // as for ID3v2.3/2.4 ("TIT2"); mapped to the 2.2 id in a 2.2 tag
    std::string body;        // the frame contents after the header, before any compression
    bool compress = false;   // zlib stream (stored blocks); 2.4 adds a data length indicator
    bool unsync = false;     // 2.4: unsynchronise this frame
    bool plainSize = false;  // 2.4: write the size as a plain 32-bit number, as some taggers do
    bool dataLength = false; // 2.4: data length indicator even without compression
    bool encrypt = false;    // mark encrypted (method byte 0x80); contents are left as they are
};

// Encodes a text for a frame: encoding byte not included. Values are separated by NUL
// terminators of the encoding. bom: write a byte-order mark for Enc::Utf16 (little-endian).
std::string encode(Enc enc, std::string_view text, bool bom = true);

// Text frame ("TIT2", "TPE1", ...). Several values give a NUL separated list.
Frame text(std::string id, Enc enc, std::string_view value);
Frame text(std::string id, Enc enc, const std::vector<std::string>& values);
// UTF-16 text frame with an explicit byte order and no byte-order mark.
Frame utf16NoBom(std::string id, std::string_view value);
// COMM frame with language, description and text.
Frame comment(Enc enc, std::string_view description, std::string_view value,
              std::string_view language = "eng");
// Attached picture of n bytes filled with fill (APIC; PIC in a 2.2 tag).
Frame picture(size_t n, uint8_t fill = 0xFF);
// Any frame with raw contents.
Frame raw(std::string id, std::string body);
// The frame under another name. In a 2.3 or 2.4 tag the name is written as it stands, so it may
// be any 4 bytes, such as "TT2\0"s.
Frame renamed(Frame f, std::string id);

struct TagOptions {
    bool unsync = false; // whole tag (2.2/2.3), or every frame (2.4)
    size_t padding = 0;  // zero bytes after the frames
    bool extendedHeader = false;
    bool footer = false;           // 2.4 only
    bool extendedFlagOnly = false; // the extended-header flag set, but no extended header
};

// A whole ID3v2 tag of the given major version (2, 3 or 4).
std::string id3v2(int version, const std::vector<Frame>& frames, const TagOptions& options = {});

// The 0xFF 0x00 stuffing of ID3v2 unsynchronisation.
std::string unsynchronise(std::string_view bytes);

// --- ID3v1 and APEv2 ---

struct V1 {
    // bytes as stored, cut to the field size
    std::string title{};
    std::string artist{};
    std::string album{};
    std::string year{};
    std::string comment{};
    int track = 0; // non-zero: ID3v1.1 with the track in the comment's last byte
    int genre = 255;
};
// The 128-byte ID3v1 tag (fields padded with NUL bytes).
std::string id3v1(const V1& tag);

struct ApeItem {
    std::string key;
    std::string value;  // UTF-8; NUL separates several values
    uint32_t flags = 0; // item flags; bits 1-2 are the type (0 text, 1 binary)
};
// An APEv2 tag (header, items, footer); header=false leaves the header out.
std::string ape(const std::vector<ApeItem>& items, bool header = true);

// --- other bytes ---

// n bytes of pseudo-random noise, the same for the same seed: stands for garbage, a picture
// or compressed data. It holds chance frame syncs, as such data does.
std::string noise(size_t n, uint32_t seed = 1);
// A RIFF/WAVE file whose data chunk holds data. formatTag 0x0055 is MPEG Layer III, 1 is PCM.
// trailer: chunks after the data chunk, as they stand.
std::string wave(uint16_t formatTag, std::string_view data, std::string_view trailer = {});
// Files of other kinds that a folder of MP3 files may hold under an .mp3 name; the
// payload after the format's own header is noise.
std::string png(size_t n);
std::string mp4(size_t n);

// --- files ---

// Writes bytes to path, replacing the file; throws std::runtime_error on failure.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace mp3
