/*
 * Reads an APE tag back from its footer into TagFields, decoding only the seven known text keys
 * not yet filled. The footer gives version, size, item count and flags. Items are then walked
 * forward from just after any header, each bounded by the footer. The walk stops once the fields
 * are complete or at the first malformed item. start_ is set to footerEnd first, so it stays there
 * when no tag is found.
 */
#include "apetag.h"

#include "filewindow.h"
#include "tagfields.h"
#include "textcodec.h"

#include <algorithm>
#include <cstring>

namespace vbmp3 {

namespace {

constexpr size_t kValueCap = 4096; // a field holds 128 bytes; more is never shown

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// APE keys are ASCII, matched whatever their case, on every system alike.
bool sameKey(const char* a, const char* b) {
    // Only ASCII letters are folded, so matching never depends on the locale; e.g. "TITLE" matches
    // "Title".
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // Both must end together, so "Titles" does not match "Title".
    return *a == *b;
}

// A linear search of the seven names; any other key returns false and leaves f untouched.
bool wantedKey(const char* key, Field& f) {
    static const struct {
        const char* key;
        Field field;
    } kKeys[] = {{"Title", Field::Title}, {"Artist", Field::Artist},   {"Album", Field::Album},
                 {"Year", Field::Year},   {"Comment", Field::Comment}, {"Track", Field::Track},
                 {"Genre", Field::Genre}};
    for (const auto& k : kKeys) {
        if (sameKey(key, k.key)) {
            f = k.field;
            return true;
        }
    }
    return false;
}

} // namespace

bool ApeTag::read(FileWindow& win, uint64_t footerEnd, TextCodec& codec, TagFields& fields) {
    start_ = footerEnd;
    if (footerEnd < kFooterSize)
        return false;
    // The footer is the last 32 bytes before footerEnd.
    uint64_t footer = footerEnd - kFooterSize;
    const uint8_t* p = win.get(footer, kFooterSize);
    if (!p || std::memcmp(p, "APETAGEX", 8) != 0)
        return false;
    uint32_t version = le32(p + 8);
    uint64_t tagSize = le32(p + 12); // items and footer
    uint32_t count = le32(p + 16);
    uint32_t flags = le32(p + 20);
    // Only versions 1000 and 2000 are read; a size below one footer, or one reaching before the
    // start of the file, is no tag.
    if ((version != 1000 && version != 2000) || tagSize < kFooterSize || tagSize > footerEnd)
        return false;
    uint64_t itemsStart = footerEnd - tagSize;
    // Only a version 2 tag can carry a header, flagged by the top bit; it sits 32 bytes before the
    // items.
    bool hasHeader = version == 2000 && (flags & 0x80000000u);
    if (hasHeader && itemsStart < kFooterSize)
        return false;
    start_ = hasHeader ? itemsStart - kFooterSize : itemsStart;

    uint64_t pos = itemsStart;
    // pos never passes footer: each key and value is checked to end before it, so the footer - pos
    // subtractions cannot wrap.
    for (uint32_t i = 0; i < count && !fields.complete(); ++i) {
        // value size, flags, key (2 to 255 printable ASCII bytes and a NUL), value
        if (footer - pos < 8 + 3)
            break;
        const uint8_t* h = win.get(pos, 8);
        if (!h)
            break;
        uint64_t valueSize = le32(h);
        uint32_t itemFlags = le32(h + 4);
        // The key is looked for within at most 256 bytes and never past the footer; e.g. with 48
        // bytes left before the footer, keyRoom is 40.
        size_t keyRoom = static_cast<size_t>(std::min<uint64_t>(256, footer - pos - 8));
        const uint8_t* k = win.get(pos + 8, keyRoom);
        if (!k)
            break;
        const void* nul = std::memchr(k, 0, keyRoom);
        // No NUL in that room means the key is too long or cut off by the footer, and the walk
        // stops.
        if (!nul)
            break;
        size_t keyLen = static_cast<size_t>(static_cast<const uint8_t*>(nul) - k);
        if (keyLen < 2 ||
            !std::all_of(k, k + keyLen, [](uint8_t c) { return c >= 0x20 && c < 0x7F; }))
            break;
        char key[256];
        // keyLen is at most 255 here, so the key and its NUL fit the buffer.
        std::memcpy(key, k, keyLen + 1);
        uint64_t valuePos = pos + 8 + keyLen + 1;
        // A value reaching into the footer ends the walk.
        if (valueSize > footer - valuePos)
            break;
        Field f;
        // item type 0 is UTF-8 text; binary items and locators are not text
        if (((itemFlags >> 1) & 3) == 0 && wantedKey(key, f) && !fields.has(f)) {
            // Unless the reach is Whole, at most 4096 bytes are decoded, though pos still moves
            // past the whole value.
            size_t n = static_cast<size_t>(codec.reach() == TextReach::Whole
                                               ? valueSize
                                               : std::min<uint64_t>(valueSize, kValueCap));
            // An empty value is never committed, so a later item with the same key can still fill
            // the field.
            const uint8_t* v = n ? win.get(valuePos, n) : nullptr;
            if (v) {
                codec.decode(3, v, n, fields.slot(f));
                fields.commit(f);
            }
        }
        pos = valuePos + valueSize;
    }
    // True once a valid footer was found, even if the items stopped early.
    return true;
}

} // namespace vbmp3
