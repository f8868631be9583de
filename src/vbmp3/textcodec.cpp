/*
 * Turns ID3v2 text of each encoding into UTF-8, and writes UTF-8 back into fixed fields as UTF-8
 * or CP932. Decoding joins NUL-separated values with '/', marks unreadable UTF-8 or UTF-16 with
 * U+FFFD, and ends in capUtf8, so the result is cut at kTextCap bytes, unless the reach is Whole,
 * and never stops mid-character. toField never splits a character across the field's end and
 * zero-fills what is left.
 */
#include "textcodec.h"

#include "cp932text/ownforms.h"
#include "cp932text/shiftjis.h"

#include <cstring>

namespace vbmp3 {

namespace {

// Encodes one code point as 1 to 4 bytes; for example, U+00E9 gives C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 when it is not one.
size_t utf8SequenceLength(const uint8_t* p, size_t n) {
    uint8_t b = p[0];
    if (b < 0x80)
        return 1;
    size_t len;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (len > n)
        return 0;
    // Keeps the lead byte's payload bits: 5 for two-byte, 4 for three-byte and 3 for four-byte
    // sequences.
    char32_t c = b & (0x3F >> (len - 1));
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF, and surrogates.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

// Cuts a UTF-8 string to at most cap bytes without splitting a character.
void capUtf8(std::string& s, size_t cap) {
    if (s.size() <= cap)
        return;
    size_t end = cap;
    // Steps back over continuation bytes so the cut falls before a lead byte; s[end] exists
    // because size > cap.
    while (end > 0 && (static_cast<uint8_t>(s[end]) & 0xC0) == 0x80)
        --end;
    s.resize(end);
}

void appendLatin1(const uint8_t* p, size_t n, size_t cap, std::string& out) {
    // Each byte is its own code point and NUL becomes '/'. The cap is checked per byte, so the
    // output can pass it by one character until capUtf8 trims it.
    for (size_t i = 0; i < n && out.size() < cap; ++i)
        appendUtf8(out, p[i] ? p[i] : '/');
}

void appendUtf8Checked(const uint8_t* p, size_t n, size_t cap, std::string& out) {
    size_t i = 0;
    // A leading UTF-8 byte-order mark is skipped.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        i = 3;
    while (i < n && out.size() < cap) {
        if (p[i] == 0) {
            out += '/';
            ++i;
            // each value may carry its own byte-order mark
            if (n - i >= 3 && p[i] == 0xEF && p[i + 1] == 0xBB && p[i + 2] == 0xBF)
                i += 3;
            continue;
        }
        size_t len = utf8SequenceLength(p + i, n - i);
        if (len == 0) {
            // An invalid byte becomes U+FFFD and the scan moves on by one byte.
            appendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        }
    }
}

void appendUtf16(const uint8_t* p, size_t n, bool bigEndian, bool honourBom, size_t cap,
                 std::string& out) {
    // An odd trailing byte is dropped.
    n &= ~size_t(1);
    bool valueStart = true;
    for (size_t i = 0; i < n && out.size() < cap; i += 2) {
        char32_t u = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
        if (valueStart && honourBom && (u == 0xFEFF || u == 0xFFFE)) {
            // a BOM read the wrong way round flips the byte order for what follows
            if (u == 0xFFFE)
                bigEndian = !bigEndian;
            valueStart = false;
            continue;
        }
        valueStart = false;
        if (u == 0) {
            out += '/';
            valueStart = true;
            continue;
        }
        // A high surrogate followed by a low one is combined; for example, D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            char32_t lo = bigEndian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 3] << 8 | p[i + 2]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        appendUtf8(out, u);
    }
}

} // namespace

bool TextCodec::looksShiftJis(const uint8_t* p, size_t n) {
    return cp932text::looksShiftJis(p, n);
}

void TextCodec::decodeLegacy(const uint8_t* p, size_t n, std::string& out) {
    out.clear();
    // Trailing NUL padding is cut before the Shift-JIS test.
    while (n > 0 && p[n - 1] == 0)
        --n;
    // NUL separates values; CP932 never uses 0x00 inside a character.
    // An unassigned code fails the conversion: not really CP932 after all.
    if (looksShiftJis(p, n) && cp932_.toUtf8(reinterpret_cast<const char*>(p), n, out)) {
        for (char& c : out)
            if (c == 0)
                c = '/';
        capUtf8(out, cap());
        return;
    }
    appendLatin1(p, n, cap(), out);
    capUtf8(out, cap());
}

void TextCodec::decode(int encoding, const uint8_t* p, size_t n, std::string& out) {
    out.clear();
    switch (encoding) {
    case 0:
        decodeLegacy(p, n, out);
        return;
    case 1:
    case 2:
        // Text is read in whole 2-byte units, and trailing NUL units are removed.
        n &= ~size_t(1);
        while (n >= 2 && p[n - 1] == 0 && p[n - 2] == 0)
            n -= 2;
        // no byte-order mark: little-endian for encoding 1
        appendUtf16(p, n, encoding == 2, true, cap(), out);
        break;
    case 3:
        while (n > 0 && p[n - 1] == 0)
            --n;
        appendUtf8Checked(p, n, cap(), out);
        break;
    default:
        return;
    }
    capUtf8(out, cap());
}

// In UTF-8 the bytes are copied, NULs and invalid sequences skipped, up to the first character
// that would not fit; for example, "aé" into 2 bytes keeps only "a".
void TextCodec::toField(std::string_view utf8, CodePage page, char* field, size_t size) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t n = utf8.size();
    size_t used = 0;
    if (page == CodePage::Utf8) {
        for (size_t i = 0; i < n;) {
            if (p[i] != 0 && p[i] < 0x80) { // most tag text: no sequence to check
                if (used == size)
                    break;
                field[used++] = static_cast<char>(p[i++]);
                continue;
            }
            size_t len = p[i] ? utf8SequenceLength(p + i, n - i) : 0;
            if (len == 0) { // never expected here; keep the field clean anyway
                ++i;
                continue;
            }
            if (used + len > size)
                break;
            std::memcpy(field + used, p + i, len);
            used += len;
            i += len;
        }
        std::memset(field + used, 0, size - used);
        return;
    }
    // In CP932, ASCII is copied without NULs, and each other character is mapped through
    // ownCharacterAt and then cp932_.fromUtf8.
    std::memset(field, 0, size);
    for (size_t i = 0; i < n && used < size;) {
        if (p[i] < 0x80) {
            if (p[i])
                field[used++] = static_cast<char>(p[i]);
            ++i;
            continue;
        }
        // Kana composed and JIS twins as the page's own: what the text means, not "?".
        auto [c, len] = cp932text::ownCharacterAt(utf8.substr(i));
        std::string character; // short: no allocation
        // When ownCharacterAt finds no character, one byte is consumed and written as '?'.
        if (len > 0)
            appendUtf8(character, c);
        else
            len = 1;
        char bytes[8];
        size_t outLen = character.empty() ? 0
                                          : cp932_.fromUtf8(character.data(), character.size(),
                                                            bytes, sizeof bytes);
        if (outLen == 0 || std::memchr(bytes, 0, outLen)) {
            bytes[0] = '?'; // CP932 cannot hold it
            outLen = 1;
        }
        // A character that does not fit ends the field rather than being split.
        if (used + outLen > size)
            break;
        std::memcpy(field + used, bytes, outLen);
        used += outLen;
        i += len;
    }
}

// False when the bytes do not convert as CP932, in which case NativePath keeps them unchanged.
bool TextCodec::pathFromCp932(const char* path, std::string& out) {
    return cp932_.toUtf8(path, std::strlen(path), out);
}

} // namespace vbmp3
