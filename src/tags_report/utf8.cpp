/*
 * Strict UTF-8 checks and repairs, all built on validSequence, which measures the sequence at the
 * start of a view or returns 0. isValid, replaceInvalid, escapeInvalid and firstCharacterLength
 * walk or probe their input through it, moving on by its length or by one byte where it returns 0.
 * decode and append convert between accepted sequences and code points.
 */
#include "utf8.h"

#include <algorithm>

namespace utf8 {

int validSequence(std::string_view bytes) {
    if (bytes.empty())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char c = p[0];
    int n = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 followed by 80..9F would be an overlong form, and ED followed by A0..BF a surrogate,
        // so the second byte's range narrows; e.g. ED A0 80 (U+D800) returns 0.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // Likewise F0 80..8F is overlong, and F4 90 or above passes U+10FFFF.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        // 80..C1 (continuation bytes and overlong two-byte leads) and F5..FF are never lead bytes.
        return 0;
    }
    // A sequence cut short by the end of the view returns 0 rather than reading past it.
    if (bytes.size() < static_cast<size_t>(n) || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < n; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return n;
}

// Chooses the masks by length alone, so the view must be exactly what validSequence accepted; e.g.
// C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
char32_t decode(std::string_view sequence) {
    const auto* p = reinterpret_cast<const unsigned char*>(sequence.data());
    switch (sequence.size()) {
    case 1:
        return p[0];
    case 2:
        return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
        return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
               (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
}

// Picks the shortest form by range; e.g. U+20AC is below 0x10000 and becomes E2 82 AC. Surrogate
// values are encoded like any other.
void append(std::string& out, char32_t c) {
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

bool isValid(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        // ASCII skips the call, for which validSequence would return 1 anyway.
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        // validSequence sees only the remainder, so a sequence cut off at the end of bytes fails.
        const int n = validSequence(bytes.substr(at));
        if (n == 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string replaceInvalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const int n = validSequence(bytes.substr(at));
        // Each rejected byte gets its own U+FFFD and the scan resumes one byte on, so a trailing
        // E2 82 yields two replacement characters.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out += bytes.substr(at, static_cast<size_t>(n));
            at += static_cast<size_t>(n);
        }
    }
    return out;
}

namespace {

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void appendEscape(std::string& out, unsigned char byte) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += Digits[byte >> 4];
    out += Digits[byte & 15];
}

} // namespace

std::string escapeInvalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const int n = validSequence(bytes.substr(at));
        // at + 3 < size requires all four characters to be present; lower-case digits never form
        // an escape, so "\xab" passes through unchanged.
        const bool readsAsEscape = bytes[at] == '\\' && at + 3 < bytes.size() &&
                                   bytes[at + 1] == 'x' && isUpperHex(bytes[at + 2]) &&
                                   isUpperHex(bytes[at + 3]);
        if (n == 0 || readsAsEscape) {
            // Only the first byte is escaped; the rest of a rejected sequence is examined again on
            // the next round.
            appendEscape(out, static_cast<unsigned char>(bytes[at]));
            ++at;
        } else {
            out += bytes.substr(at, static_cast<size_t>(n));
            at += static_cast<size_t>(n);
        }
    }
    return out;
}

size_t firstCharacterLength(std::string_view text) {
    const int n = validSequence(text);
    // On an empty view validSequence returns 0 and min gives 0, so the result is 0 only for empty
    // text.
    return n > 0 ? static_cast<size_t>(n) : std::min<size_t>(1, text.size());
}

} // namespace utf8
