/*
 * Builds byte strings for tests: MPEG audio frames and Xing, Info or VBRI frames, ID3v2 tags of
 * versions 2 to 4, ID3v1 and APE tags, RIFF WAVE files, and PNG- and MP4-headed noise. Frame
 * values made by text, comment, picture, raw and renamed go to id3v2. id3v2 encodes each through
 * frameBytes for its version and options, then adds unsynchronisation, padding, header and footer.
 * frames pads a header from header() to frameLength, and vbrFrame writes its tag into one such
 * frame. writeFile stores any result on disk.
 */
#include "mp3builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace mp3 {

namespace {

// Bit rates in kbit/s for indexes 1 to 14, index 0 never chosen; rows are version 1 layers 1 to 3,
// then other versions' layer 1, then their layers 2 and 3, as bitRateIndex picks.
const int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

int bitRateIndex(const Format& f) {
    // For example version 2 layer 3 picks row 4, where 64 kbit/s is index 8.
    int row = f.version == 1 ? f.layer - 1 : (f.layer == 1 ? 3 : 4);
    for (int i = 1; i < 15; ++i)
        if (kBitRates[row][i] == f.bitRate)
            return i;
    throw std::invalid_argument("mp3: no such bit rate for this version and layer");
}

int sampleRateIndex(const Format& f) {
    // Version 2 halves and any other version quarters the three base rates, so 22050 at version 2
    // is index 0 and 8000 at version 2.5 is index 2.
    int base = f.version == 1 ? 1 : f.version == 2 ? 2 : 4;
    const int rates[3] = {44100, 48000, 32000};
    for (int i = 0; i < 3; ++i)
        if (rates[i] / base == f.sampleRate)
            return i;
    throw std::invalid_argument("mp3: no such sampling rate for this version");
}

std::string header(const Format& f) {
    // The two version bits: 3 for version 1, 2 for version 2, 0 for any other.
    int v = f.version == 1 ? 3 : f.version == 2 ? 2 : 0;
    std::string h(4, '\0');
    h[0] = '\xFF';
    // Rest of the sync, version bits, layer as 4 minus layer, and the protection bit set: version
    // 1 layer 3 gives 0xFB.
    h[1] = static_cast<char>(0xE0 | v << 3 | (4 - f.layer) << 1 | 1); // no CRC
    h[2] = static_cast<char>(bitRateIndex(f) << 4 | sampleRateIndex(f) << 2);
    // Channel mode sits in the top two bits: 0xC0 for mono, 0 for stereo; padding and private bits
    // stay clear.
    h[3] = static_cast<char>(f.mono ? 0xC0 : 0x00);
    return h;
}

void putBe32(std::string& s, uint32_t v) {
    s += static_cast<char>(v >> 24);
    s += static_cast<char>(v >> 16);
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}

// Seven bits per byte with the top bit clear; values above 2^28 - 1 lose their high bits.
void putSyncsafe(std::string& s, uint32_t v) {
    s += static_cast<char>((v >> 21) & 0x7F);
    s += static_cast<char>((v >> 14) & 0x7F);
    s += static_cast<char>((v >> 7) & 0x7F);
    s += static_cast<char>(v & 0x7F);
}

void putLe32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}

std::u32string fromUtf8(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<uint8_t>(s[i]);
        // Sequence length from the lead byte alone; a truncated last sequence uses only the bytes
        // that remain.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Masks the lead byte with 0x1F for two-byte, 0x0F for three-byte and 0x07 for four-byte
        // sequences.
        char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < s.size(); ++k)
            c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        out += c;
        i += len;
    }
    return out;
}

void putUtf16(std::string& s, char32_t c, bool bigEndian) {
    auto unit = [&](char16_t u) {
        if (bigEndian) {
            s += static_cast<char>(u >> 8);
            s += static_cast<char>(u & 0xFF);
        } else {
            s += static_cast<char>(u & 0xFF);
            s += static_cast<char>(u >> 8);
        }
    };
    // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D then 0xDE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        unit(static_cast<char16_t>(0xD800 + (c >> 10)));
        unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        unit(static_cast<char16_t>(c));
    }
}

std::string terminator(Enc enc) {
    // UTF-16 encodings end strings with two zero bytes, the others with one.
    return enc == Enc::Utf16 || enc == Enc::Utf16BE ? std::string(2, '\0') : std::string(1, '\0');
}

std::string v22Id(const std::string& id) {
    static const char* const kMap[][2] = {
        {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TYER", "TYE"}, {"TRCK", "TRK"},
        {"TCON", "TCO"}, {"COMM", "COM"}, {"APIC", "PIC"}, {"TIT1", "TT1"}, {"TIT3", "TT3"},
        {"TPE2", "TP2"}, {"TCOM", "TCM"}, {"TXXX", "TXX"}, {"PRIV", "PRV"},
    };
    for (const auto& m : kMap)
        if (id == m[0])
            return m[1];
    // Unmapped four-letter ids keep their first three letters.
    return id.size() == 3 ? id : id.substr(0, 3);
}

// A zlib stream of stored (uncompressed) deflate blocks: what the reader must inflate,
// without making the helper depend on zlib.
std::string compress(const std::string& data) {
    // The zlib header; the do loop always emits at least one block, so empty data yields one empty
    // final block.
    std::string out = "\x78\x01";
    size_t pos = 0;
    do {
        // Stored blocks hold at most 65535 bytes, each preceded by a final-flag byte, then LEN and
        // its complement NLEN, little-endian.
        size_t n = std::min<size_t>(data.size() - pos, 65535);
        bool last = pos + n == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(data, pos, n);
        pos += n;
    } while (pos < data.size());
    // Adler-32 of the uncompressed data, written big-endian as the stream's trailer.
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBe32(out, b << 16 | a);
    return out;
}

std::string frameBytes(int version, const Frame& f, bool tagUnsync) {
    std::string body = f.body;
    // ID3v2.2 frames: a three-letter id and a 24-bit size, with no flag bytes.
    if (version == 2) {
        std::string id = v22Id(f.id);
        if (id == "PIC" && f.id == "APIC") {
            // 2.2 pictures name a 3-letter image format instead of a MIME type
            size_t mimeEnd = body.find('\0', 1);
            // Keeps the encoding byte and everything after the MIME string's terminator.
            body = body.substr(0, 1) + "JPG" + body.substr(mimeEnd + 1);
        }
        std::string out = id;
        out += static_cast<char>(body.size() >> 16);
        out += static_cast<char>(body.size() >> 8);
        out += static_cast<char>(body.size());
        return out + body;
    }
    std::string prefix;
    uint8_t format = 0;
    // For 2.3, compression sets 0x80 and puts a 4-byte uncompressed size before the data;
    // encryption sets 0x40 and adds a method byte.
    if (version == 3) {
        if (f.compress) {
            format |= 0x80;
            putBe32(prefix, static_cast<uint32_t>(body.size()));
            body = compress(body);
        }
        if (f.encrypt) {
            format |= 0x40;
            prefix += '\x80';
        }
    } else {
        // Taken before compression, so the data length indicator records the plain size.
        uint32_t plainLength = static_cast<uint32_t>(body.size());
        if (f.compress) {
            format |= 0x08;
            body = compress(body);
        }
        if (f.encrypt) {
            format |= 0x04;
            prefix += '\x80';
        }
        // With tag-wide unsync in 2.4 each frame's data is unsynchronised, but only a frame's own
        // unsync sets its 0x02 flag.
        if (f.unsync || tagUnsync) {
            std::string u = unsynchronise(body);
            if (f.unsync)
                format |= 0x02;
            body = u;
        }
        // Data length indicator, always written with compression: a syncsafe plain size placed
        // after any encryption byte.
        if (f.compress || f.dataLength) {
            format |= 0x01;
            putSyncsafe(prefix, plainLength);
        }
    }
    body = prefix + body;
    std::string out = f.id;
    // 2.4 sizes are syncsafe unless plainSize asks for a plain 32-bit size; 2.3 always uses the
    // plain form.
    if (version == 4 && !f.plainSize)
        putSyncsafe(out, static_cast<uint32_t>(body.size()));
    else
        putBe32(out, static_cast<uint32_t>(body.size()));
    // The first flags byte stays zero; the second carries the format bits built above.
    out += '\0';
    out += static_cast<char>(format);
    return out + body;
}

} // namespace

int frameLength(const Format& f) {
    // For example 128 kbit/s at 44100 Hz, version 1 layer 3: 144 * 128000 / 44100 = 417 bytes,
    // without padding.
    int br = f.bitRate * 1000;
    if (f.layer == 1)
        return 12 * br / f.sampleRate * 4;
    if (f.layer == 2 || f.version == 1)
        return 144 * br / f.sampleRate;
    // Layer 3 outside version 1 carries half the samples per frame, hence 72 instead of 144.
    return 72 * br / f.sampleRate;
}

std::string frames(int n, const Format& format) {
    std::string one = header(format);
    // Each frame is its header followed by zeros up to the frame length.
    one.resize(static_cast<size_t>(frameLength(format)), '\0');
    std::string out;
    // Zero or negative n yields an empty string.
    out.reserve(one.size() * static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        out += one;
    return out;
}

std::string xingFrames(int n, const Format& format) {
    // The VBR frame counts as one of the n frames, and its frame count says n.
    return vbrFrame(VbrTag::Xing, static_cast<uint32_t>(n), 0, format) + frames(n - 1, format);
}

std::string vbrFrame(VbrTag tag, uint32_t frameCount, uint32_t bytes, const Format& format) {
    std::string out = frames(1, format);
    std::string h;
    size_t off = 36; // VBRI: after the header and 32 bytes
    if (tag == VbrTag::Vbri) {
        h = "VBRI";
        h += std::string("\0\1\0\0\0\x4B", 6); // version 1, no delay, quality 75
        putBe32(h, bytes);
        putBe32(h, frameCount);
        h += std::string("\0\0\0\1\0\2\0\0", 8); // no table of contents
    } else {
        // after the header and the side information
        off = format.version == 1 ? (format.mono ? 21 : 36) : (format.mono ? 13 : 21);
        h = tag == VbrTag::Xing ? "Xing" : "Info";
        // In this flags field 1 marks the frame count as present and 3 adds the byte count.
        putBe32(h, bytes ? 3 : 1); // the frame count, and the byte count where given
        putBe32(h, frameCount);
        if (bytes)
            putBe32(h, bytes);
    }
    // A low bit rate can leave the frame too short to hold the tag at its offset.
    if (off + h.size() > out.size())
        throw std::invalid_argument("mp3: the frame is too short for the header");
    out.replace(off, h.size(), h);
    return out;
}

std::string encode(Enc enc, std::string_view text, bool bom) {
    std::string out;
    // Latin-1 and UTF-8 pass the input bytes through unchanged.
    if (enc == Enc::Latin1 || enc == Enc::Utf8)
        return std::string(text);
    bool be = enc == Enc::Utf16BE;
    // Utf16 is always written little-endian, with FF FE only when bom is set; Utf16BE gets no
    // mark.
    if (enc == Enc::Utf16 && bom)
        out += "\xFF\xFE";
    for (char32_t c : fromUtf8(text)) {
        putUtf16(out, c, be);
        // After an encoded NUL, as in "a\0b", FF FE is written again before b.
        if (c == 0 && enc == Enc::Utf16 && bom)
            out += "\xFF\xFE"; // each value carries its own mark
    }
    return out;
}

Frame text(std::string id, Enc enc, std::string_view value) {
    Frame f{std::move(id), {}};
    // The encoding's enum value becomes the frame's first byte.
    f.body = static_cast<char>(enc) + encode(enc, value);
    return f;
}

Frame text(std::string id, Enc enc, const std::vector<std::string>& values) {
    Frame f{std::move(id), {}};
    f.body = static_cast<char>(enc);
    for (size_t i = 0; i < values.size(); ++i) {
        // Values are joined by the encoding's terminator, with none after the last; an empty list
        // gives only the encoding byte.
        if (i > 0)
            f.body += terminator(enc);
        f.body += encode(enc, values[i]);
    }
    return f;
}

Frame utf16NoBom(std::string id, std::string_view value) {
    Frame f{std::move(id), {}};
    f.body = static_cast<char>(Enc::Utf16) + encode(Enc::Utf16, value, false);
    return f;
}

Frame comment(Enc enc, std::string_view description, std::string_view value,
              std::string_view language) {
    Frame f{"COMM", {}};
    f.body = static_cast<char>(enc);
    // The language is cut to three characters and padded with spaces, so an empty language gives
    // three spaces.
    f.body += std::string(language.substr(0, 3));
    f.body.resize(4, ' ');
    f.body += encode(enc, description) + terminator(enc) + encode(enc, value);
    return f;
}

Frame picture(size_t n, uint8_t fill) {
    Frame f{"APIC", {}};
    // Encoding 0, MIME type image/jpeg, picture type 3 and an empty description, each string
    // NUL-terminated, then n fill bytes.
    f.body = std::string("\0image/jpeg\0\x03\0", 14);
    f.body.append(n, static_cast<char>(fill));
    return f;
}

Frame raw(std::string id, std::string body) {
    return Frame{std::move(id), std::move(body)};
}

Frame renamed(Frame f, std::string id) {
    f.id = std::move(id);
    return f;
}

std::string unsynchronise(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        auto b = static_cast<uint8_t>(bytes[i]);
        // A zero byte follows any FF that precedes a byte with its top three bits set, a zero
        // byte, or the end: FF E0 becomes FF 00 E0.
        bool nextNeeds = i + 1 == bytes.size() ||
                         (static_cast<uint8_t>(bytes[i + 1]) & 0xE0) == 0xE0 ||
                         bytes[i + 1] == '\0';
        if (b == 0xFF && nextNeeds)
            out += '\0';
    }
    return out;
}

std::string id3v2(int version, const std::vector<Frame>& frames, const TagOptions& options) {
    if (version < 2 || version > 4)
        throw std::invalid_argument("mp3: ID3v2 version must be 2, 3 or 4");
    std::string body;
    // 2.3 extended header: a 4-byte size of 6, then two flag bytes and a 4-byte padding size, all
    // zero.
    if (options.extendedHeader && version == 3) {
        putBe32(body, 6);
        body += std::string(6, '\0'); // flags, padding size
    } else if (options.extendedHeader && version == 4) {
        // 2.4 extended header: syncsafe size 6, a flag-byte count of 1, and that one flags byte,
        // empty.
        putSyncsafe(body, 6);
        body += '\x01';
        body += '\0';
    }
    // 2.4 unsynchronises frame by frame; earlier versions unsynchronise all frames at once, before
    // the padding is appended.
    bool tagUnsyncFrames = version == 4 && options.unsync;
    for (const Frame& f : frames)
        body += frameBytes(version, f, tagUnsyncFrames);
    if (options.unsync && version < 4)
        body = unsynchronise(body);
    body.append(options.padding, '\0');
    uint8_t flags = 0;
    if (options.unsync)
        flags |= 0x80;
    // extendedFlagOnly sets the flag without writing a header; 2.2 never gets this flag.
    if ((options.extendedHeader || options.extendedFlagOnly) && version > 2)
        flags |= 0x40;
    if (options.footer && version == 4)
        flags |= 0x10;
    std::string out = "ID3";
    out += static_cast<char>(version);
    out += '\0';
    out += static_cast<char>(flags);
    // The size counts extended header, frames and padding, but not the 10-byte header or the
    // footer.
    putSyncsafe(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (options.footer && version == 4) {
        // The footer repeats the header's version, flags and size after the reversed identifier.
        std::string footer = "3DI" + out.substr(3, 7);
        out += footer;
    }
    return out;
}

std::string id3v1(const V1& tag) {
    std::string out = "TAG";
    auto field = [&](const std::string& s, size_t n) {
        std::string v = s.substr(0, n);
        v.resize(n, '\0');
        out += v;
    };
    field(tag.title, 30);
    field(tag.artist, 30);
    field(tag.album, 30);
    field(tag.year, 4);
    // A positive track uses the ID3v1.1 layout: a 28-byte comment, a zero byte, then the track
    // number.
    if (tag.track > 0) {
        field(tag.comment, 28);
        out += '\0';
        out += static_cast<char>(tag.track);
    } else {
        field(tag.comment, 30);
    }
    out += static_cast<char>(tag.genre);
    return out;
}

std::string ape(const std::vector<ApeItem>& items, bool header) {
    std::string body;
    for (const ApeItem& item : items) {
        // Each item: value length and flags, little-endian, then the NUL-terminated key and the
        // value.
        putLe32(body, static_cast<uint32_t>(item.value.size()));
        putLe32(body, item.flags);
        body += item.key;
        body += '\0';
        body += item.value;
    }
    auto block = [&](bool isHeader) {
        std::string b = "APETAGEX";
        // Version 2000; the size counts the items plus the 32-byte footer but not the header, and
        // both blocks give the item count.
        putLe32(b, 2000);
        putLe32(b, static_cast<uint32_t>(body.size() + 32));
        putLe32(b, static_cast<uint32_t>(items.size()));
        // Bit 31 says the tag has a header; bit 29 is set only on the header block itself.
        uint32_t flags = (header ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
        putLe32(b, flags);
        b += std::string(8, '\0');
        return b;
    };
    return (header ? block(true) : std::string()) + body + block(false);
}

std::string noise(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    // A zero seed would stay zero under xorshift, so it becomes 1; each byte is the top 8 bits of
    // the state.
    uint32_t x = seed ? seed : 1;
    for (char& c : out) {
        x ^= x << 13; // xorshift32
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

std::string wave(uint16_t formatTag, std::string_view data, std::string_view trailer) {
    std::string fmt;
    auto le16 = [&](uint16_t v) {
        fmt += static_cast<char>(v & 0xFF);
        fmt += static_cast<char>(v >> 8);
    };
    le16(formatTag);
    le16(2);                                       // channels
    putLe32(fmt, 44100);                           // sampling rate
    // PCM at 44100 Hz, 2 channels and 16 bits gives 176400 bytes a second and 4-byte blocks; any
    // other tag gets the MPEG Layer III fields below.
    putLe32(fmt, formatTag == 1 ? 176400 : 16000); // bytes per second
    le16(formatTag == 1 ? 4 : 1);                  // block align
    le16(formatTag == 1 ? 16 : 0);                 // bits per sample
    if (formatTag != 1) {
        // MPEG Layer III: ID, flags, block size, frames per block, codec delay
        le16(12);
        le16(1);
        putLe32(fmt, 2);
        le16(417);
        le16(1);
        le16(1393);
    }
    std::string chunks = "fmt ";
    putLe32(chunks, static_cast<uint32_t>(fmt.size()));
    chunks += fmt;
    // Every non-PCM tag also gets a fact chunk with a sample count of 0.
    if (formatTag != 1) {
        chunks += "fact";
        putLe32(chunks, 4);
        putLe32(chunks, 0);
    }
    chunks += "data";
    putLe32(chunks, static_cast<uint32_t>(data.size()));
    chunks += data;
    // Odd-sized data gets a pad byte that the data size does not count, keeping later chunks
    // word-aligned.
    if (data.size() % 2)
        chunks += '\0';
    chunks += trailer;
    std::string out = "RIFF";
    // The RIFF size counts the WAVE id and every chunk, the trailer included.
    putLe32(out, static_cast<uint32_t>(chunks.size() + 4));
    return out + "WAVE" + chunks;
}

std::string png(size_t n) {
    std::string out("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    // Sixteen fixed bytes, the PNG signature and the start of an IHDR chunk, then noise up to n
    // bytes; an n below 16 still gives 16.
    out += noise(n > out.size() ? n - out.size() : 0, 7);
    return out;
}

std::string mp4(size_t n) {
    std::string out;
    putBe32(out, 24);
    out += "ftypisom";
    putBe32(out, 0x200);
    out += "isommp41";
    // The mdat size n - 24 makes both boxes total n bytes; for n of 32 or less it is 8, an empty
    // box, and no noise follows.
    putBe32(out, static_cast<uint32_t>(n > 32 ? n - 24 : 8));
    out += "mdat";
    out += noise(n > out.size() ? n - out.size() : 0, 11);
    return out;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed open, write or flush all end in the same error.
    if (!out) {
        const std::u8string name = path.u8string();
        // The path's UTF-8 bytes are copied into the message as chars.
        throw std::runtime_error("mp3: cannot write " + std::string(name.begin(), name.end()));
    }
}

} // namespace mp3
