#include "id3v2tag.h"

#include "filewindow.h"
#include "id3v1tag.h"
#include "readwindows.h"
#include "tagfields.h"
#include "textcodec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

namespace vbmp3 {

namespace {

// Frame bytes looked at per field: a field holds 128 bytes, so a title of more than a few
// KB is cut anyway.
constexpr size_t kSourceCap = 4096;
// Raw bytes read for frames that still shrink (unsynchronised or compressed).
constexpr size_t kRawCap = 16384;
// A whole text inflated past this is a zlib bomb, not a text: the frame is passed over.
constexpr size_t kInflatedCap = 64 << 20;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t syncsafe(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}
bool isSyncsafe(const uint8_t* p) {
    return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0;
}

bool validId(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9')))
            return false;
    return true;
}

// iTunes-era writers put ID3v2.2 names in ID3v2.3 tags, widened to four bytes with a NUL or a
// blank. Only the names of ID3v2.2 frames (and those such writers added) count: any other
// three characters so widened end the frames, as bytes that are no frame name do.
bool shortNameIn23(const uint8_t* p) {
    static constexpr char kNames[][4] = {
        "BUF", "CNT", "COM", "CRA", "CRM", "ETC", "EQU", "GEO", "GP1", "IPL", "LNK", "MCI",
        "MLL", "MVI", "MVN", "PIC", "POP", "REV", "RVA", "SLT", "STC", "TAL", "TBP", "TCM",
        "TCO", "TCP", "TCR", "TDA", "TDY", "TEN", "TFT", "TIM", "TKE", "TLA", "TLE", "TMT",
        "TOA", "TOF", "TOL", "TOR", "TOT", "TP1", "TP2", "TP3", "TP4", "TPA", "TPB", "TRC",
        "TRD", "TRK", "TS2", "TSA", "TSC", "TSI", "TSP", "TSS", "TST", "TT1", "TT2", "TT3",
        "TXT", "TXX", "TYE", "UFI", "ULT", "WAF", "WAR", "WAS", "WCM", "WCP", "WPB", "WXX"};
    if (p[3] != 0 && p[3] != ' ')
        return false;
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [p](const char* name) { return std::memcmp(p, name, 3) == 0; });
}

// A frame name as a tag of this version may hold it.
bool frameName(const uint8_t* p, int version) {
    return version == 2 ? validId(p, 3) : validId(p, 4) || (version == 3 && shortNameIn23(p));
}

bool wantedFrame(const uint8_t* id, int version, Field& f) {
    struct Entry {
        char v22[4];
        char v23[5];
        Field field;
    };
    static const Entry kFrames[] = {
        {"TT2", "TIT2", Field::Title},   {"TP1", "TPE1", Field::Artist},
        {"COM", "COMM", Field::Comment}, {"TAL", "TALB", Field::Album},
        {"TYE", "TYER", Field::Year},    {"TRK", "TRCK", Field::Track},
        {"TCO", "TCON", Field::Genre},   {"", "TDRC", Field::Year},
    };
    for (const auto& e : kFrames) {
        if (version == 2 ? (e.v22[0] && std::memcmp(id, e.v22, 3) == 0)
                         : std::memcmp(id, e.v23, 4) == 0) {
            f = e.field;
            return true;
        }
    }
    return false;
}

// ID3v2 genres: "(17)", "(17)Rock", "17" and plain names; references become names.
void resolveGenre(std::string& s) {
    std::string out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos)
            end = s.size();
        std::string_view part(s.data() + start, end - start);
        std::string names;
        while (part.size() >= 3 && part[0] == '(' && part[1] != '(') {
            size_t close = part.find(')');
            if (close == std::string_view::npos)
                break;
            std::string_view ref = part.substr(1, close - 1);
            std::string_view name;
            if (ref == "RX")
                name = "Remix";
            else if (ref == "CR")
                name = "Cover";
            else if (!ref.empty() && ref.size() <= 3 &&
                     std::all_of(ref.begin(), ref.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }))
                name = genreName(std::stoi(std::string(ref)));
            if (!name.empty()) {
                if (!names.empty())
                    names += '/';
                names += name;
            }
            part.remove_prefix(close + 1);
        }
        if (part.size() >= 2 && part[0] == '(' && part[1] == '(')
            part.remove_prefix(1);
        std::string_view value = part;
        if (!part.empty() && part.size() <= 3 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            !genreName(std::stoi(std::string(part))).empty())
            value = genreName(std::stoi(std::string(part)));
        else if (part.empty())
            value = names;
        if (!value.empty()) {
            if (!out.empty())
                out += '/';
            out += value;
        }
        start = end + 1;
    }
    s = std::move(out);
}

} // namespace

// Sequential reader of the frames area. With whole-tag unsynchronisation (2.2, 2.3) the
// bytes are resynchronised on the way, so frames can only be passed by reading them.
class TagBody {
public:
    TagBody(FileWindow& win, uint64_t begin, uint64_t end, bool unsync)
        : win_(win), pos_(begin), end_(end), unsync_(unsync) {}

    uint64_t pos() const { return pos_; }
    uint64_t end() const { return end_; }
    uint64_t remaining() const { return end_ - pos_; }
    bool unsync() const { return unsync_; }

    bool read(uint8_t* out, size_t n) {
        if (unsync_)
            return pump(out, n);
        if (n > remaining())
            return false;
        const uint8_t* p = win_.get(pos_, n);
        if (!p)
            return false;
        std::memcpy(out, p, n);
        pos_ += n;
        return true;
    }
    bool skip(uint64_t n) {
        if (unsync_)
            return pump(nullptr, n);
        if (n > remaining()) {
            pos_ = end_;
            return false;
        }
        pos_ += n;
        return true;
    }
    FileWindow& window() { return win_; }

private:
    bool pump(uint8_t* out, uint64_t n) {
        while (n > 0) {
            size_t avail = 0;
            const uint8_t* p = pos_ < end_ ? win_.span(pos_, avail) : nullptr;
            if (!p)
                return false;
            avail = static_cast<size_t>(std::min<uint64_t>(avail, end_ - pos_));
            size_t i = 0;
            for (; i < avail && n > 0; ++i) {
                uint8_t b = p[i];
                if (lastFF_ && b == 0) { // the 0x00 put after every 0xFF
                    lastFF_ = false;
                    continue;
                }
                lastFF_ = b == 0xFF;
                if (out)
                    *out++ = b;
                --n;
            }
            pos_ += i;
        }
        return true;
    }

    FileWindow& win_;
    uint64_t pos_;
    uint64_t end_;
    bool unsync_;
    bool lastFF_ = false;
};

Id3v2Tag::~Id3v2Tag() {
    if (zstream_) {
        inflateEnd(static_cast<z_stream*>(zstream_));
        delete static_cast<z_stream*>(zstream_);
    }
}

uint64_t Id3v2Tag::sizeAt(FileWindow& win, uint64_t pos, uint64_t end) {
    const uint8_t* h =
        pos < end && end - pos >= kId3v2HeaderSize ? win.get(pos, kId3v2HeaderSize) : nullptr;
    const uint64_t total = h ? id3v2TagSize(h) : 0;
    return total <= end - pos ? total : 0; // cut off: not a whole tag
}

bool Id3v2Tag::read(FileWindow& win, uint64_t fileSize, TextCodec& codec, TagFields& fields) {
    size_ = sizeAt(win, 0, fileSize);
    if (size_ == 0)
        return false;
    const uint8_t* h = win.get(0, 10);
    int version = h[3];
    uint8_t flags = h[5];
    uint64_t bodySize = syncsafe(h + 6);
    if (version == 2 && (flags & 0x40))
        return true; // 2.2 compression never got a defined scheme
    // Some writers set the extended-header flag and write none: a frame ID stands where its
    // size would.
    const uint8_t* ext = (flags & 0x40) && bodySize >= 4 ? win.get(10, 4) : nullptr;
    bool extended = (flags & 0x40) && !(ext && frameName(ext, version));
    TagBody body(win, 10, 10 + bodySize, (flags & 0x80) && version < 4);
    if (extended) {
        uint8_t e[4];
        if (version == 3) {
            if (!body.read(e, 4) || !body.skip(be32(e)))
                return true;
        } else {
            if (!body.read(e, 4) || !isSyncsafe(e) || syncsafe(e) < 6 ||
                !body.skip(syncsafe(e) - 4))
                return true;
        }
    }
    readFrames(body, version, version == 4 && (flags & 0x80), codec, fields);
    return true;
}

void Id3v2Tag::readFrames(TagBody& body, int version, bool allUnsync, TextCodec& codec,
                          TagFields& fields) {
    const size_t idLen = version == 2 ? 3 : 4;
    const size_t headerLen = version == 2 ? 6 : 10;
    bool plainSizes = false; // a 2.4 tag whose writer used 2.3 style sizes
    FileWindow& win = body.window();
    // Does a frame ending at pos leave padding, the tag end or a plausible frame there?
    auto landsWell = [&](uint64_t pos) {
        if (pos == body.end())
            return true;
        if (pos > body.end())
            return false;
        // a lone zero byte can be inside text; padding is zeros for a good stretch
        size_t n = static_cast<size_t>(std::min<uint64_t>(body.end() - pos, 64));
        const uint8_t* p = win.get(pos, n);
        if (!p)
            return false;
        if (std::all_of(p, p + n, [](uint8_t b) { return b == 0; }))
            return true;
        if (n < headerLen || !validId(p, idLen))
            return false;
        // the smaller reading of the next frame's size must fit in the tag
        return syncsafe(p + 4) <= body.end() - pos - headerLen;
    };

    while (!fields.complete() && body.remaining() >= headerLen) {
        uint8_t fh[10];
        if (!body.read(fh, headerLen) || fh[0] == 0 || !frameName(fh, version))
            return; // padding, or something that is not a frame
        uint64_t size;
        uint8_t formatFlags = 0;
        if (version == 2) {
            size = uint32_t(fh[3]) << 16 | uint32_t(fh[4]) << 8 | fh[5];
        } else if (version == 3) {
            size = be32(fh + 4);
            formatFlags = fh[9];
        } else {
            formatFlags = fh[9];
            uint32_t plain = be32(fh + 4);
            if (plainSizes || !isSyncsafe(fh + 4)) {
                size = plain;
            } else {
                size = syncsafe(fh + 4);
                if (size != plain && !landsWell(body.pos() + size) &&
                    landsWell(body.pos() + plain)) {
                    plainSizes = true;
                    size = plain;
                }
            }
        }
        if (size > body.remaining())
            return;
        if (size == 0)
            continue;
        Field f;
        // a short name is read as in a 2.2 tag, the rest of the frame as in this one
        const int nameVersion = version == 3 && shortNameIn23(fh) ? 2 : version;
        if (!wantedFrame(fh, nameVersion, f) || fields.has(f)) {
            if (!body.skip(size))
                return;
            continue;
        }
        size_t n = 0;
        const uint8_t* p =
            framePayload(body, size, version, formatFlags, allUnsync, codec.reach(), n);
        if (!p || n < 1)
            continue;
        int encoding = p[0];
        if (f != Field::Comment) {
            codec.decode(encoding, p + 1, n - 1, fields.slot(f));
            if (f == Field::Genre)
                resolveGenre(fields.slot(f));
            fields.commit(f);
            continue;
        }
        // COMM: encoding, language, description, text; only a comment without description
        if (n < 4)
            continue;
        const uint8_t* d = p + 4;
        size_t dn = n - 4;
        size_t descLen = dn;
        size_t termLen = encoding == 1 || encoding == 2 ? 2 : 1;
        for (size_t i = 0; i + termLen <= dn; i += termLen) {
            if (d[i] == 0 && (termLen == 1 || d[i + 1] == 0)) {
                descLen = i;
                break;
            }
        }
        if (descLen == dn)
            continue; // no end to the description
        bool emptyDesc =
            descLen == 0 ||
            (termLen == 2 && descLen == 2 &&
             ((d[0] == 0xFF && d[1] == 0xFE) || (d[0] == 0xFE && d[1] == 0xFF))) ||
            (encoding == 3 && descLen == 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF);
        if (!emptyDesc)
            continue;
        codec.decode(encoding, d + descLen + termLen, dn - descLen - termLen, fields.slot(f));
        fields.commit(f);
    }
}

const uint8_t* Id3v2Tag::framePayload(TagBody& body, uint64_t size, int version,
                                      uint8_t formatFlags, bool allUnsync, TextReach reach,
                                      size_t& n) {
    const bool whole = reach == TextReach::Whole;
    bool compressed = false, encrypted = false, unsync = false;
    size_t extra = 0;
    if (version == 3) {
        compressed = formatFlags & 0x80;
        encrypted = formatFlags & 0x40;
        extra = (compressed ? 4 : 0) + (encrypted ? 1 : 0) + (formatFlags & 0x20 ? 1 : 0);
    } else if (version == 4) {
        compressed = formatFlags & 0x08;
        encrypted = formatFlags & 0x04;
        unsync = allUnsync || (formatFlags & 0x02);
        extra = (formatFlags & 0x40 ? 1 : 0) + (encrypted ? 1 : 0) + (formatFlags & 0x01 ? 4 : 0);
    }
    uint8_t ex[6];
    if (extra > size || !body.read(ex, extra)) {
        body.skip(size);
        return nullptr;
    }
    size -= extra;
    if (encrypted || size == 0) { // unreadable, or nothing after the extra bytes
        body.skip(size);
        return nullptr;
    }
    // Size the frame says it holds once decompressed, when it says so.
    uint64_t declared = 0;
    if (compressed && version == 3)
        declared = be32(ex);
    else if (compressed && (formatFlags & 0x01) && isSyncsafe(ex + extra - 4))
        declared = syncsafe(ex + extra - 4);

    size_t take = static_cast<size_t>(
        whole ? size : std::min<uint64_t>(size, compressed || unsync ? kRawCap : kSourceCap));
    if (payload_.size() < take)
        payload_.resize(take);
    if (!body.read(payload_.data(), take))
        return nullptr;
    body.skip(size - take);
    n = take;
    if (unsync) {
        size_t w = 0;
        for (size_t r = 0; r < n; ++r) {
            payload_[w++] = payload_[r];
            if (payload_[r] == 0xFF && r + 1 < n && payload_[r + 1] == 0)
                ++r;
        }
        n = w;
    }
    if (!compressed) {
        if (!whole)
            n = std::min(n, kSourceCap);
        return payload_.data();
    }
    size_t cap = kSourceCap;
    if (declared > 0 && declared < cap)
        cap = static_cast<size_t>(declared);
    // a whole text trusts no declared size: a short one would cut it
    if (whole)
        cap = kInflatedCap;
    if (!inflate(payload_.data(), n, whole ? std::max(kSourceCap, 4 * n) : cap, cap))
        return nullptr;
    n = inflated_.size();
    return inflated_.data();
}

bool Id3v2Tag::inflate(const uint8_t* p, size_t n, size_t start, size_t cap) {
    auto* zs = static_cast<z_stream*>(zstream_);
    if (!zs) {
        zs = new z_stream{};
        if (const int r = inflateInit(zs); r != Z_OK) {
            delete zs;
            // Memory, not the frame: the caller must not take the tag as read.
            if (r == Z_MEM_ERROR)
                throw std::bad_alloc();
            return false;
        }
        zstream_ = zs;
    } else if (inflateReset(zs) != Z_OK) {
        return false;
    }
    inflated_.resize(std::min(start, cap));
    zs->next_in = const_cast<Bytef*>(p);
    zs->avail_in = static_cast<uInt>(n);
    size_t have = 0;
    for (;;) {
        zs->next_out = inflated_.data() + have;
        zs->avail_out = static_cast<uInt>(inflated_.size() - have);
        int r = ::inflate(zs, Z_SYNC_FLUSH);
        if (r == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
            inflated_.clear();
            return false;
        }
        have = inflated_.size() - zs->avail_out;
        // room left over: zlib gave all it could
        if (r == Z_STREAM_END || have < inflated_.size())
            break;
        if (inflated_.size() == cap) {
            if (start < cap)
                return false; // it goes on past the cap: no whole text
            break;
        }
        inflated_.resize(std::min(cap, 2 * inflated_.size()));
    }
    inflated_.resize(have);
    return true;
}

} // namespace vbmp3
