// The MP3 library through its C interface, on MP3 files built in code.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "fieldtext.h"
#include "files.h"
#include "mp3builder.h"
#include "readcount.h"
#include "record.h"
#include "streamfinder.h"
#include "vbmp3.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include "allocationfaults.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::string_literals;
using mp3::Enc;

namespace {

// Results of one open and tag query on a single file. Both records are value-initialised, so when
// the open fails they stay all zero and compare as empty text.
struct Read {
    bool opened = false;
    bool tagged = false;
    OpenInfo open{};
    TagInfo tag{};
};

// Opens the file as the current file in the given code page, asks for its tag only if the open
// worked, then closes it. It puts the page back to 65001 so the next reader starts from UTF-8
// whatever this call used.
Read readFile(const std::string& path, int codePage = 65001) {
    Read r;
    vbmp3_setCodePage(codePage);
    // vbmp3_open returns an int16_t; any nonzero value counts as opened.
    r.opened = vbmp3_open(path.c_str(), &r.open) != 0;
    if (r.opened)
        r.tagged = vbmp3_getTagInfo(&r.tag) != 0;
    // The file is closed before the page is restored, so no current file passes from one row to
    // the next.
    vbmp3_close();
    vbmp3_setCodePage(65001);
    return r;
}

// The record vbmp3_readFile fills, gathered from the current file's entry points instead.
ReadInfo readCurrent(const std::string& path, int codePage) {
    // Filled with zeros, not 0x55, because readFileAgrees compares it byte for byte with what
    // vbmp3_readFile writes. Every byte these entry points never touch (systemError, reserved,
    // padding, the tag after a failed open) must therefore already hold the zero that
    // readFileOutcome expects the whole read to leave there.
    ReadInfo info;
    std::memset(&info, 0, sizeof info);
    vbmp3_setCodePage(codePage);
    // The open's return value is stored as opened as it stands; readFileAgrees then requires
    // vbmp3_readFile to return that same value.
    info.opened = vbmp3_open(path.c_str(), &info.open);
    // Called even when the open failed. With no current file, currentFile and failedOpens expect a
    // 0 here, which keeps tagged at zero the way the whole read leaves it.
    info.tagged = vbmp3_getTagInfo(&info.tag);
    vbmp3_close();
    vbmp3_setCodePage(65001);
    return info;
}

// The record as vbmp3_readFile leaves it, over bytes that show what it failed to set.
ReadInfo readWhole(const std::string& path, int codePage, int16_t* result = nullptr) {
    ReadInfo info;
    // 0x55 in every byte, so any field or padding that vbmp3_readFile leaves unwritten shows up in
    // allZero and sameRecord checks instead of passing as zero.
    std::memset(&info, 0x55, sizeof info);
    // The code page goes into this call itself; the page set with vbmp3_setCodePage is not used
    // here, which readFileAgrees relies on.
    const int16_t r = vbmp3_readFile(path.c_str(), codePage, &info);
    // The return value is optional; callers that only want the record pass nothing.
    if (result)
        *result = r;
    return info;
}

bool sameRecord(const ReadInfo& a, const ReadInfo& b) {
    // Compares every byte, padding included. It holds only because both sides start from defined
    // bytes: readCurrent zeroes its record, and readWhole depends on the library writing all of
    // its record.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool allZero(const void* p, size_t n) {
    // Byte scan of the raw object; with n of zero it returns true.
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// Ends the process should the test not finish in time: a hang then fails the run.
class Watchdog {
public:
    // The thread owns a future of done_ and waits on it for the limit. If the destructor's
    // set_value has not come by then, it prints to stderr and calls _Exit(1). That ends the
    // process at once, with no destructors or atexit handlers, so a read stuck in a deadlock fails
    // the run instead of hanging it.
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([limit, done = done_.get_future()] {
              // wait_for returns ready as soon as the promise is set, so a test that finishes
              // early costs no waiting here.
              if (done.wait_for(limit) == std::future_status::timeout) {
                  std::fputs("watchdog: the test did not finish in time\n", stderr);
                  std::_Exit(1);
              }
          }) {}
    // Signals first so the waiting thread wakes, then joins it. The watchdog's scope must
    // therefore enclose all the work it guards.
    ~Watchdog() {
        done_.set_value();
        thread_.join();
    }

private:
    // Declared before thread_ so it is constructed first; the thread's initializer calls
    // done_.get_future() and needs it to exist.
    std::promise<void> done_;
    std::thread thread_;
};

long long bytesRead() {
    // Bytes read by this process so far, or -1 where the platform gives no count; callers skip
    // their checks on -1.
    return readCount("rchar:");
}

std::string zlibCompress(const std::string& s) {
    // compressBound gives the largest size compression can produce. compress2 at level 9 lowers n
    // to the real length, and the string is trimmed to it. The zlib status is not checked.
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
              static_cast<uLong>(s.size()), 9);
    out.resize(n);
    return out;
}

// Twenty frames in the builder's default format, 128 kbps at 44100 Hz as audioProperties shows.
// Each frame is 144 * 128000 / 44100 = 417 bytes without padding, which is why later rows cut
// kAudio at 417 or 420.
const std::string kAudio = mp3::frames(20);

// n frame headers, each where no frame follows it.
std::string falseSyncs(int n) {
    // The first four bytes of a frame are its header; 500 'x' bytes follow, so where that header
    // places the next frame there is only 'x'. Each piece is 504 bytes.
    std::string one = mp3::frames(1).substr(0, 4) + std::string(500, 'x');
    std::string out;
    for (int i = 0; i < n; ++i)
        out += one;
    return out;
}

} // namespace

// One file and the UTF-8 texts checkFields expects from it; the name only labels failures.
struct FieldsRow {
    std::string name, bytes, title, artist, comment;
};
struct Cp932Row {
    std::string name, bytes, title, artist;
};
// title is UTF-8 that the test writes into a UTF-16 frame; expected is the field as the library
// returns it in codePage.
struct CutRow {
    std::string name, title;
    int codePage;
    std::string expected;
};
struct BytesRow {
    std::string name, bytes;
};
// Expected stream properties: bitRate in kbps, sampleRate in Hz, and seconds as a whole number
// with the fraction dropped (5.2 s gives 5).
struct StreamRow {
    std::string name, bytes;
    int bitRate, sampleRate, seconds;
};

// Title, artist and comment after open and getTagInfo, in UTF-8.
std::vector<FieldsRow> fieldsRows() {
    std::vector<FieldsRow> rows;

    // The same three frames for every version and encoding, so rows differ only in those two. The
    // comment has an empty description because descriptions exclude a comment (see the iTunNORM
    // rows).
    auto basic = [](Enc e) {
        return std::vector<mp3::Frame>{mp3::text("TIT2", e, "Title ü"),
                                       mp3::text("TPE1", e, "Artist"), mp3::comment(e, "", "Note")};
    };
    rows.push_back(
        {"2.2", mp3::id3v2(2, basic(Enc::Utf16)) + kAudio, "Title ü"s, "Artist"s, "Note"s});
    // Version 2.3 gets only UTF-16, while 2.4 gets UTF-16, UTF-16BE and UTF-8: four rows, named by
    // the encoding's integer value.
    for (int v : {3, 4}) {
        for (Enc e : {Enc::Utf16, Enc::Utf16BE, Enc::Utf8}) {
            if (v == 3 && e != Enc::Utf16)
                continue;
            rows.push_back({"2." + std::to_string(v) + " enc " + std::to_string(int(e)),
                            mp3::id3v2(v, basic(e)) + kAudio, "Title ü"s, "Artist"s, "Note"s});
        }
    }
    // UTF-16 text with no byte-order mark must be taken as little-endian.
    rows.push_back({"utf-16 without BOM is little-endian",
                    mp3::id3v2(3, {mp3::utf16NoBom("TIT2", "Kein BOM é")}) + kAudio, "Kein BOM é"s,
                    ""s, ""s});
    // The surrogate pair must become one code point, four bytes in UTF-8, not two replacement
    // characters.
    rows.push_back({"utf-16 surrogate pair",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Utf16, "A\U0001F3B5B")}) + kAudio,
                    "A\U0001F3B5B"s, ""s, ""s});
    rows.push_back({"latin-1 stays latin-1",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Mot\xF6rhead"),
                                   mp3::text("TPE1", Enc::Latin1, "Pok\xE9mon"),
                                   mp3::comment(Enc::Latin1, "",
                                                "\xDC"
                                                "BER")}) +
                        kAudio,
                    "Motörhead"s, "Pokémon"s, "ÜBER"s});
    // Latin-1 frames whose bytes form valid Shift-JIS are read as Shift-JIS, single-byte kana
    // included, as the artist shows.
    rows.push_back({"shift-jis in a latin-1 frame",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "\x93\xFA\x96\x7B\x8C\xEA"),
                                   mp3::text("TPE1", Enc::Latin1, "\xB1\xB2\xB3"),
                                   mp3::comment(Enc::Latin1, "", "\x83\x65\x83\x58\x83\x67 1")}) +
                        kAudio,
                    "日本語"s, "ｱｲｳ"s, "テスト 1"s});
    // Each field breaks Shift-JIS in a different way: a lead byte in the user-defined area, one
    // kana byte among plain Latin text, and a final lead byte with no trail byte. Each field stays
    // Latin-1.
    rows.push_back({"not shift-jis: user-defined area, lone kana, cut lead byte",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "\xF0\x40 x"),
                                   mp3::text("TPE1", Enc::Latin1, "a\xB1 b"),
                                   mp3::comment(Enc::Latin1, "", "\x83\x41\x83")}) +
                        kAudio,
                    "\u00F0@ x"s, "a\u00B1 b"s, "\u0083A\u0083"s});
    // A value's trailing NUL is dropped and several values are joined with '/'. A COMM built as a
    // plain text frame with empty text leaves the comment empty.
    rows.push_back(
        {"several values joined, trailing NULs dropped",
         mp3::id3v2(4, {mp3::text("TIT2", Enc::Utf8, "One\0"s),
                        mp3::text("TPE1", Enc::Utf8, std::vector<std::string>{"A", "B", "C"}),
                        mp3::text("COMM", Enc::Utf16, "")}) +
             kAudio,
         "One"s, "A/B/C"s, ""s});
    // Every UTF-16 value has its own byte-order mark, and each must be honoured before joining.
    rows.push_back(
        {"utf-16 values each with a BOM",
         mp3::id3v2(3, {mp3::text("TPE1", Enc::Utf16, std::vector<std::string>{"Ä", "Ö"})}) +
             kAudio,
         ""s, "Ä/Ö"s, ""s});
    // For a repeated frame only the first is taken.
    rows.push_back({"first of a repeated frame counts",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "First"),
                                   mp3::text("TIT2", Enc::Latin1, "Second")}) +
                        kAudio,
                    "First"s, ""s, ""s});
    // Zero-size frames, known or not, are stepped over and do not end the frame list.
    rows.push_back(
        {"zero-size frame skipped, later frames read",
         mp3::id3v2(3, {mp3::raw("TIT2", ""), mp3::text("TIT2", Enc::Latin1, "After"),
                        mp3::raw("TXXX", ""), mp3::text("TPE1", Enc::Latin1, "Artist")}) +
             kAudio,
         "After"s, "Artist"s, ""s});
    // Comments that carry a description are passed over; only the one with an empty description
    // fills the field.
    rows.push_back({"comment with a description ignored",
                    mp3::id3v2(3, {mp3::comment(Enc::Latin1, "iTunNORM", " 000001 00000A"),
                                   mp3::comment(Enc::Utf16, "iTunPGAP", "0"),
                                   mp3::comment(Enc::Utf16, "", "Real comment")}) +
                        kAudio,
                    ""s, ""s, "Real comment"s});
    // When the only ID3v2 comment has a description, the comment falls through to the ID3v1 tag.
    rows.push_back({"iTunNORM only: ID3v1 comment",
                    mp3::id3v2(3, {mp3::comment(Enc::Latin1, "iTunNORM", " 000001")}) + kAudio +
                        mp3::id3v1({.comment = "v1 comment"}),
                    ""s, ""s, "v1 comment"s});
    // Each field comes from the first tag that has it non-empty, in the order ID3v2, APE, ID3v1.
    // The title comes from ID3v2. The artist comes from APE because TPE1 is empty, matched
    // whatever the key's case. The comment comes from ID3v1 because neither tag above has one.
    rows.push_back(
        {"field by field: ID3v2, APE, ID3v1",
         mp3::id3v2(
             3, {mp3::text("TIT2", Enc::Latin1, "v2 title"), mp3::text("TPE1", Enc::Latin1, "")}) +
             kAudio + mp3::ape({{"ARTIST", "ape artist"}, {"Title", "ape title"}}) +
             mp3::id3v1({.title = "v1 title", .artist = "v1 artist", .comment = "v1 comment"}),
         "v2 title"s, "ape artist"s, "v1 comment"s});
    // An APE tag written without its header, whose title key is lower-case. The item given the
    // extra flags argument is the binary one the row names, and it yields no artist.
    rows.push_back({"APE only, no header, binary item not text",
                    kAudio + mp3::ape({{"title", "Ape ÄÖ"}, {"Artist", "bin", 2}}, false),
                    "Ape ÄÖ"s, ""s, ""s});
    // The ID3v1 title ends at its NUL even with bytes after it, blanks are trimmed from the end,
    // and Shift-JIS and Latin-1 are told apart per field.
    rows.push_back({"ID3v1: NUL ends a field, trailing blanks trimmed, shift-jis",
                    kAudio + mp3::id3v1({.title = "Title   \0junk"s,
                                         .artist = "\x93\xFA\x96\x7B  ",
                                         .comment = "c\xE9"}),
                    "Title"s, "日本"s, "cé"s});
    // The 30-byte ID3v1 title ends in a lead byte that has no trail byte after it, so the field is
    // read as Latin-1 and that byte becomes U+0082.
    rows.push_back({"ID3v1: field ending in a cut lead byte",
                    kAudio + mp3::id3v1({.title = std::string(29, 'a') + "\x82"}),
                    std::string(29, 'a') + "\u0082", ""s, ""s});
    // With unsync set, the builder inserts the unsynchronisation bytes; the reader must remove
    // them across the whole tag before splitting frames.
    rows.push_back({"2.3 whole-tag unsynchronisation",
                    mp3::id3v2(3,
                               {mp3::text("TIT2", Enc::Latin1, "\xFF\xE0\xFF"),
                                mp3::text("TPE1", Enc::Utf16, "\u00FF\u00FF")},
                               {.unsync = true}) +
                        kAudio,
                    "ÿàÿ"s, "ÿÿ"s, ""s});
    rows.push_back(
        {"2.2 whole-tag unsynchronisation",
         mp3::id3v2(
             2, {mp3::text("TIT2", Enc::Latin1, "\xFF\xFF"), mp3::text("TPE1", Enc::Latin1, "x")},
             {.unsync = true}) +
             kAudio,
         "ÿÿ"s, "x"s, ""s});
    // A 2.4 tag with the header's unsync flag, where the builder also marks the frames.
    rows.push_back(
        {"2.4 per-frame and whole-tag unsynchronisation",
         mp3::id3v2(
             4, {mp3::text("TIT2", Enc::Latin1, "\xFF\xE0"), mp3::text("TPE1", Enc::Latin1, "x")},
             {.unsync = true}) +
             kAudio,
         "ÿà"s, "x"s, ""s});
    {
        // In 2.4 only this frame is unsynchronised, so the removal must apply to it alone and TPE1
        // must be read as it stands.
        auto t = mp3::text("TIT2", Enc::Latin1, "\xFF\xFF\xFF");
        t.unsync = true;
        rows.push_back({"2.4 one frame unsynchronised",
                        mp3::id3v2(4, {t, mp3::text("TPE1", Enc::Latin1, "x")}) + kAudio, "ÿÿÿ"s,
                        "x"s, ""s});
    }
    {
        // sizes of 128 and more differ between the two readings
        std::vector<mp3::Frame> fs{mp3::raw("TXXX", std::string(300, 'x')),
                                   mp3::text("TIT2", Enc::Latin1, std::string(130, 'T')),
                                   mp3::text("TPE1", Enc::Latin1, "Plain")};
        // plainSize makes the builder write each frame size as a plain 32-bit number. The reader
        // must take the plain reading, or the frame list goes wrong at the first size of 128 or
        // more.
        for (auto& f : fs)
            f.plainSize = true;
        // The 130-byte title comes back as 128 characters because the field holds 128 bytes.
        rows.push_back({"2.4 sizes written without sync-safe encoding",
                        mp3::id3v2(4, fs, {.padding = 64}) + kAudio, std::string(128, 'T'),
                        "Plain"s, ""s});
        // the sync-safe reading of this size ends on a zero byte inside the text
        auto be = mp3::text("TIT2", Enc::Utf16BE, std::string(150, 'B'));
        auto after = mp3::text("TPE1", Enc::Latin1, "After");
        // Both sizes are plain, so TPE1 is found only if the first frame's size is read the plain
        // way.
        be.plainSize = after.plainSize = true;
        rows.push_back({"2.4 plain size whose sync-safe reading ends on a zero",
                        mp3::id3v2(4, {be, after}) + kAudio, std::string(128, 'B'), "After"s, ""s});
        // The same frames with sync-safe sizes as a control: the reader must not take those for
        // plain sizes.
        fs[0].plainSize = fs[1].plainSize = fs[2].plainSize = false;
        rows.push_back({"2.4 sync-safe sizes of 128 and more", mp3::id3v2(4, fs) + kAudio,
                        std::string(128, 'T'), "Plain"s, ""s});
    }
    {
        // compress makes the builder deflate the frame. The same two frames go into a 2.3 and a
        // 2.4 tag, whose compression flags and size fields differ.
        auto t = mp3::text("TIT2", Enc::Utf8, "Compressed ✓");
        t.compress = true;
        auto c = mp3::comment(Enc::Latin1, "", "zipped");
        c.compress = true;
        rows.push_back({"2.3 compressed frames", mp3::id3v2(3, {t, c}) + kAudio, "Compressed ✓"s,
                        ""s, "zipped"s});
        rows.push_back({"2.4 compressed frames", mp3::id3v2(4, {t, c}) + kAudio, "Compressed ✓"s,
                        ""s, "zipped"s});
        // a real deflate stream, and a decompressed size the frame states
        std::string body = "\x03"s + std::string(500, 'z');
        // A frame built by hand. The size sits in the size field's last byte alone (4 for the
        // decompressed-size field plus the compressed bytes), and the second flags byte is 0x80.
        // Then come the four-byte decompressed size, 0x1F5 = 501 (the encoding byte plus 500 'z'),
        // and the deflate stream itself.
        std::string frame = "TIT2"s + std::string("\0\0\0", 3) +
                            char(4 + zlibCompress(body).size()) + "\0\x80"s + "\0\0\x01\xF5"s +
                            zlibCompress(body);
        // A hand-built 2.3 header whose tag size is only its last sync-safe byte. This holds while
        // the frame stays under 128 bytes, which the small deflate output keeps. The 500 'z' come
        // back cut to the 128-byte field.
        rows.push_back({"2.3 zlib frame",
                        "ID3\x03\0\0\0\0\0"s + char(frame.size()) + frame + kAudio,
                        std::string(128, 'z'), ""s, ""s});
    }
    {
        // An encrypted frame is not read, so the title falls through to ID3v1.
        auto e = mp3::text("TIT2", Enc::Latin1, "secret");
        e.encrypt = true;
        rows.push_back({"encrypted frame skipped",
                        mp3::id3v2(3, {e}) + kAudio + mp3::id3v1({.title = "v1"}), "v1"s, ""s,
                        ""s});
    }
    {
        // broken sizes stop the reading of that tag; the lower tags still count
        std::string v1 = mp3::id3v1({.title = "v1 title", .artist = "v1 artist"});
        // The same APE tag damaged in two ways: its footer's size, and the size of its first item.
        // Either stops the APE reading, so the artist must come from ID3v1.
        std::string apeTag = mp3::ape({{"Artist", "ape artist"}});
        std::string hugeApe = apeTag;
        hugeApe[hugeApe.size() - 20] = '\x7F'; // tag size in the footer
        std::string longItem = apeTag;
        longItem[32] = '\x70'; // first item's value size
        rows.push_back(
            {"frame larger than its tag",
             mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "v2")}).replace(17, 1, "\x7F") + kAudio +
                 v1,
             "v1 title"s, "v1 artist"s, ""s});
        rows.push_back({"APE tag larger than the file", kAudio + hugeApe + v1, "v1 title"s,
                        "v1 artist"s, ""s});
        rows.push_back({"APE item larger than its tag", kAudio + longItem + v1, "v1 title"s,
                        "v1 artist"s, ""s});
        // flags byte 0x80: compressed, after a 4-byte size
        rows.push_back({"compressed frame that does not inflate",
                        mp3::id3v2(3, {mp3::raw("TIT2", "\0\0\0\x10\x03not zlib data"s),
                                       mp3::text("TPE1", Enc::Latin1, "A")})
                                .replace(19, 1, "\x80") +
                            kAudio + v1,
                        "v1 title"s, "A"s, ""s});
    }
    rows.push_back(
        {"extended header 2.3",
         mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Ext")}, {.extendedHeader = true}) + kAudio,
         "Ext"s, ""s, ""s});
    // In 2.4 the extended header and a footer together; the footer must not shift where frames are
    // found.
    rows.push_back({"extended header and footer 2.4",
                    mp3::id3v2(4, {mp3::text("TIT2", Enc::Latin1, "Ext")},
                               {.extendedHeader = true, .footer = true}) +
                        kAudio,
                    "Ext"s, ""s, ""s});
    // The header says an extended header follows, but none does. The reader must still find the
    // first frame right after the header in both versions.
    for (int v : {3, 4}) {
        rows.push_back(
            {"2." + std::to_string(v) + " extended-header flag without the header",
             mp3::id3v2(
                 v, {mp3::text("TIT2", Enc::Latin1, "No ext"), mp3::text("TPE1", Enc::Latin1, "A")},
                 {.extendedFlagOnly = true}) +
                 kAudio,
             "No ext"s, "A"s, ""s});
    }
    // The same missing extended header inside an unsynchronised 2.3 tag.
    rows.push_back({"2.3 extended-header flag without the header, unsynchronised",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "\xFF\xE0")},
                               {.unsync = true, .extendedFlagOnly = true}) +
                        kAudio,
                    "ÿà"s, ""s, ""s});
    // Only the first of two stacked ID3v2 tags gives fields. The second tag's artist is ignored,
    // so the artist comes from ID3v1.
    rows.push_back({"stacked tags: fields from the first only",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "First")}) +
                        mp3::id3v2(4, {mp3::text("TIT2", Enc::Latin1, "Second"),
                                       mp3::text("TPE1", Enc::Latin1, "Second artist")}) +
                        kAudio + mp3::id3v1({.artist = "v1 artist"}),
                    "First"s, "v1 artist"s, ""s});
    // 1500 zero bytes between the tag's end and the first frame must not hide the stream.
    rows.push_back(
        {"zero padding between tag and audio",
         mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Pad")}) + std::string(1500, '\0') + kAudio,
         "Pad"s, ""s, ""s});
    // A 300000-byte picture filled with 0xFF before the text frames; it must be stepped over by
    // its size, not scanned.
    rows.push_back(
        {"garbage picture before the text frames",
         mp3::id3v2(3, {mp3::picture(300000, 0xFF), mp3::text("TIT2", Enc::Latin1, "After pic"),
                        mp3::text("TPE1", Enc::Latin1, "A")}) +
             kAudio,
         "After pic"s, "A"s, ""s});
    // In an unsynchronised tag the 0xFF fill makes the builder insert many bytes, so the picture
    // grows and must still be passed whole.
    rows.push_back(
        {"garbage picture in an unsynchronised tag",
         mp3::id3v2(3, {mp3::picture(100000, 0xFF), mp3::text("TIT2", Enc::Latin1, "After pic")},
                    {.unsync = true}) +
             kAudio,
         "After pic"s, ""s, ""s});
    return rows;
}

// Each row gets a new file from the fixture. The title is checked in both the open record and the
// tag record, and the artist in both openText2 and the tag's artist.
void checkFields(Files& files, const FieldsRow& row) {
    INFO(row.name);
    Read r = readFile(files.write(row.bytes));
    CHECK(r.opened);
    CHECK(r.tagged);
    CHECK(text(r.open.title) == row.title);
    CHECK(text(r.open.openText2) == row.artist);
    CHECK(text(r.tag.tagText1) == row.title);
    CHECK(text(r.tag.artist) == row.artist);
    CHECK(text(r.tag.comment) == row.comment);
}

// Files as fixture gives each test case its own temporary folder and file counter.
TEST_CASE_FIXTURE(Files, "fields") {
    for (const auto& row : fieldsRows())
        checkFields(*this, row);
}

// ID3v2.2 names in a 2.3 tag, as iTunes-era writers wrote them: three letters and a NUL or a
// blank.
std::vector<FieldsRow> shortNamesIn23Rows() {
    std::vector<FieldsRow> rows;
    // Every case below is built twice, once with a NUL and once with a blank as the fourth byte of
    // the three-letter name.
    for (std::string end : {"\0"s, " "s}) {
        const std::string form = end == " " ? "blank" : "NUL";
        // Captures end by reference, so inside the loop it gives the ending of the current pass.
        auto name = [&](const char* id) { return id + end; };
        // A comment frame renamed to COM plus the ending, keeping its language and description
        // layout.
        auto comment = [&](Enc e, std::string_view description, std::string_view value) {
            return mp3::renamed(mp3::comment(e, description, value), name("COM"));
        };
        rows.push_back({form + ": UTF-16",
                        mp3::id3v2(3, {mp3::text(name("TT2"), Enc::Utf16, "Title ü"),
                                       mp3::text(name("TP1"), Enc::Utf16, "Artist"),
                                       comment(Enc::Utf16, "", "Note")}) +
                            kAudio,
                        "Title ü"s, "Artist"s, "Note"s});
        rows.push_back(
            {form + ": Shift-JIS and Latin-1",
             mp3::id3v2(3, {mp3::text(name("TT2"), Enc::Latin1, "\x93\xFA\x96\x7B\x8C\xEA"),
                            mp3::text(name("TP1"), Enc::Latin1, "Pok\xE9mon"),
                            comment(Enc::Latin1, "", "\x83\x65\x83\x58\x83\x67 1")}) +
                 kAudio,
             "日本語"s, "Pokémon"s, "テスト 1"s});
        // Long and short names are mixed. For each field the first matching frame in order counts
        // whatever its form: title from TT2, artist from TPE1, and the comment is the first one
        // without a description.
        rows.push_back({form + ": among 2.3 names the first counts, iTunNORM ignored",
                        mp3::id3v2(3, {mp3::text(name("TT2"), Enc::Latin1, "Short title"),
                                       mp3::text("TIT2", Enc::Latin1, "Long title"),
                                       mp3::text("TPE1", Enc::Latin1, "Long artist"),
                                       mp3::text(name("TP1"), Enc::Latin1, "Short artist"),
                                       comment(Enc::Latin1, "iTunNORM", " 000001 00000A"),
                                       mp3::comment(Enc::Utf16, "", "Long comment"),
                                       comment(Enc::Utf16, "", "Short comment")}) +
                            kAudio,
                        "Short title"s, "Long artist"s, "Long comment"s});
        // A 300000-byte picture under the short PIC name must be passed by its size like APIC.
        rows.push_back({form + ": after a picture",
                        mp3::id3v2(3, {mp3::renamed(mp3::picture(300000), name("PIC")),
                                       mp3::text(name("TT2"), Enc::Latin1, "After pic"),
                                       mp3::text(name("TP1"), Enc::Latin1, "A")}) +
                            kAudio,
                        "After pic"s, "A"s, ""s});
    }
    // The two endings mixed in one unsynchronised 2.3 tag with a picture between the text frames.
    rows.push_back({"whole-tag unsynchronisation",
                    mp3::id3v2(3,
                               {mp3::text("TT2\0"s, Enc::Latin1, "\xFF\xE0\xFF"),
                                mp3::renamed(mp3::picture(1000), "PIC\0"s),
                                mp3::text("TP1 ", Enc::Latin1, "x")},
                               {.unsync = true}) +
                        kAudio,
                    "ÿàÿ"s, "x"s, ""s});
    rows.push_back(
        {"extended-header flag without the header",
         mp3::id3v2(3, {mp3::text("TT2\0"s, Enc::Latin1, "No ext")}, {.extendedFlagOnly = true}) +
             kAudio,
         "No ext"s, ""s, ""s});

    // Names that are neither: their text is never taken.
    const std::string v1 = mp3::id3v1({.title = "v1 title", .artist = "v1 artist"});
    // A four-letter name that is no known frame is passed by its size. TIT2 after it is still
    // read, and the artist, found nowhere in ID3v2, comes from ID3v1.
    rows.push_back({"unknown 2.3 name passed by its size",
                    mp3::id3v2(3, {mp3::text("TT2X", Enc::Latin1, "Not a title"),
                                   mp3::text("TIT2", Enc::Latin1, "Title")}) +
                        kAudio + v1,
                    "Title"s, "v1 artist"s, ""s});
    // A short name that no 2.2 frame has ends the list, so TT2 after it is never reached and both
    // fields come from ID3v1.
    rows.push_back({"a short name of no ID3v2.2 frame ends the frames",
                    mp3::id3v2(3, {mp3::text("XYZ\0"s, Enc::Latin1, "Not a title"),
                                   mp3::text("TT2\0"s, Enc::Latin1, "Title")}) +
                        kAudio + v1,
                    "v1 title"s, "v1 artist"s, ""s});
    // TEN is a 2.2 name this reader does not use; it is passed by its size and TT2 after it is
    // read.
    rows.push_back({"an ID3v2.2 frame not read is passed by its size",
                    mp3::id3v2(3, {mp3::text("TEN\0"s, Enc::Latin1, "Encoder"),
                                   mp3::text("TT2 "s, Enc::Latin1, "Title")}) +
                        kAudio + v1,
                    "Title"s, "v1 artist"s, ""s});
    // A lower-case name, a name ending in 0x01, and a two-letter name: none counts as a frame
    // name, so each ends the frames.
    for (const auto& [id, label] : {std::pair{"tt2\0"s, "tt2 NUL"}, std::pair{"TT2\x01"s, "TT2 01"},
                                    std::pair{"TT\0\0"s, "TT NUL NUL"}}) {
        rows.push_back({"no frame name, ends the frames: "s + label,
                        mp3::id3v2(3, {mp3::text(id, Enc::Latin1, "Not a title"),
                                       mp3::text("TPE1", Enc::Latin1, "Not reached")}) +
                            kAudio + v1,
                        "v1 title"s, "v1 artist"s, ""s});
    }
    // A 2.4 tag takes no short names at all: the first one ends the frames.
    rows.push_back({"2.4 tag: a short name ends the frames",
                    mp3::id3v2(4, {mp3::text("TT2\0"s, Enc::Utf8, "Not a title"),
                                   mp3::text("TPE1", Enc::Utf8, "Not reached")}) +
                        kAudio + v1,
                    "v1 title"s, "v1 artist"s, ""s});
    return rows;
}

TEST_CASE_FIXTURE(Files, "shortNamesIn23") {
    for (const auto& row : shortNamesIn23Rows())
        checkFields(*this, row);

    // Album, year, track and genre under their short names in both forms. Track "3/12" gives the
    // number 3, and genre "(17)" becomes its name from the ID3v1 genre list.
    for (std::string end : {"\0"s, " "s}) {
        INFO("TAL, TYE, TRK, TCO ending in " << (end == " " ? "a blank" : "a NUL"));
        Read r = readFile(write(mp3::id3v2(3, {mp3::text("TAL" + end, Enc::Utf16, "Album"),
                                               mp3::text("TYE" + end, Enc::Latin1, "2004"),
                                               mp3::text("TRK" + end, Enc::Latin1, "3/12"),
                                               mp3::text("TCO" + end, Enc::Latin1, "(17)")}) +
                                kAudio));
        CHECK(text(r.tag.tagText3) == "Album"s);
        CHECK(text(r.tag.tagText4) == "2004"s);
        CHECK(r.tag.tagNumber6 == 3);
        CHECK(text(r.tag.tagText7) == "Rock"s);
    }
}

std::vector<Cp932Row> cp932OutputRows() {
    std::vector<Cp932Row> rows;

    // Unicode frames come out in code page 932. The half-width kana ends as a single byte, hence
    // seven bytes for four characters.
    rows.push_back({"unicode frames",
                    mp3::id3v2(4, {mp3::text("TIT2", Enc::Utf8, "日本語ｱ"),
                                   mp3::text("TPE1", Enc::Utf16, "テスト")}) +
                        kAudio,
                    "\x93\xFA\x96\x7B\x8C\xEA\xB1"s, "\x83\x65\x83\x58\x83\x67"s});
    // ID3v1 bytes that are already valid Shift-JIS pass through unchanged when the output page is
    // 932.
    rows.push_back({"shift-jis ID3v1 comes back as it was",
                    kAudio + mp3::id3v1({.title = "\x93\xFA\x96\x7B", .artist = "\xB1\xB2"}),
                    "\x93\xFA\x96\x7B"s, "\xB1\xB2"s});
    // Characters code page 932 cannot hold become '?'. The surrogate pair gives one '?' for the
    // whole code point.
    rows.push_back({"what CP932 cannot hold becomes ?",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Mot\xF6rhead"),
                                   mp3::text("TPE1", Enc::Utf16, "A\U0001F3B5B")}) +
                        kAudio,
                    "Mot?rhead"s, "A?B"s});
    // Mac and iTunes-era taggers: kana with separate marks, JIS twins of the page's characters.
    rows.push_back({"what Japanese tags hold is what their reader means",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Utf16, "\u30CF\u309A\u30FC\u30C8\u301C2"),
                                   mp3::text("TPE1", Enc::Utf16,
                                             "\u304B\u3099\u2212\u2014\u2016\u00A2\u00A3\u00AC "
                                             "Caf\u00E9")}) +
                        kAudio,
                    "\x83\x70\x81\x5b\x83\x67\x81\x60"
                    "2"s,
                    "\x82\xaa\x81\x7c\x81\x5c\x81\x61\x81\x91\x81\x92\x81\xca Caf?"s});
    // Each row's expected title and artist are raw code-page-932 bytes, not UTF-8.
    return rows;
}

// Read in page 932, so both the open record and the tag record carry code-page-932 bytes.
TEST_CASE_FIXTURE(Files, "cp932Output") {
    for (const auto& [name, bytes, title, artist] : cp932OutputRows()) {
        INFO(name);
        Read r = readFile(write(bytes), 932);
        CHECK(r.opened);
        CHECK(r.tagged);
        CHECK(text(r.open.title) == title);
        CHECK(text(r.tag.tagText1) == title);
        CHECK(text(r.tag.artist) == artist);
    }
}

// 128-byte fields are cut before a character that does not fit whole.
std::vector<CutRow> cutAtCharacterRows() {
    std::vector<CutRow> rows;

    // 70 kanji make 210 UTF-8 bytes and 140 Shift-JIS bytes, more than a 128-byte field in either
    // page.
    std::string kanji;
    for (int i = 0; i < 70; ++i)
        kanji += "日";
    // 64 two-byte characters: exactly 128 bytes.
    std::string sjis;
    for (int i = 0; i < 64; ++i)
        sjis += "\x93\xFA";
    // 42 kanji take 126 bytes. A 43rd would need 129, so the field ends at 126.
    rows.push_back({"utf-8 3-byte", kanji, 65001, kanji.substr(0, 126)});
    // 127 + 2 = 129 bytes, so é is dropped whole rather than split.
    rows.push_back({"utf-8 2-byte", std::string(127, 'a') + "é", 65001, std::string(127, 'a')});
    // 126 + 2 = 128 bytes fill the field exactly. No terminating NUL is expected, since text()
    // reads at most the field's size.
    rows.push_back(
        {"utf-8 exact", std::string(126, 'a') + "é", 65001, std::string(126, 'a') + "é"});
    // 140 bytes in page 932 cut to 64 characters, 128 bytes.
    rows.push_back({"cp932 exact", kanji, 932, sjis});
    // 1 + 2k must stay within 128, so k = 63 and the field is 127 bytes. That is the first 127
    // bytes of "a" plus the 64 pairs.
    rows.push_back({"cp932 double-byte", "a" + kanji, 932, ("a" + sjis).substr(0, 127)});
    return rows;
}

TEST_CASE_FIXTURE(Files, "cutAtCharacter") {
    for (const auto& [name, title, codePage, expected] : cutAtCharacterRows()) {
        INFO(name);
        // The text goes into a UTF-16 frame, so the cut is made on the text after conversion to
        // the output page.
        Read r = readFile(write(mp3::id3v2(3, {mp3::text("TIT2", Enc::Utf16, title)}) + kAudio),
                          codePage);
        CHECK(r.tagged);
        CHECK(text(r.open.title) == expected);
        CHECK(text(r.tag.tagText1) == expected);
    }
}

TEST_CASE_FIXTURE(Files, "otherFields") {
    // A 2.4 date "2004-05-06" comes back as its four-digit year, and track "3/12" as the number 3.
    Read r = readFile(write(mp3::id3v2(4, {mp3::text("TALB", Enc::Utf8, "Album"),
                                           mp3::text("TDRC", Enc::Utf8, "2004-05-06"),
                                           mp3::text("TRCK", Enc::Utf8, "3/12"),
                                           mp3::text("TCON", Enc::Latin1, "(17)")}) +
                            kAudio));
    CHECK(r.tagged);
    CHECK(text(r.tag.tagText3) == "Album"s);
    CHECK(text(r.tag.tagText4) == "2004"s);
    CHECK(r.tag.tagNumber6 == 3);
    CHECK(text(r.tag.tagText7) == "Rock"s);

    // The same fields from ID3v1 alone: a numeric track of 7 and genre index 8, given back as its
    // name.
    r = readFile(
        write(kAudio + mp3::id3v1({.album = "v1 album", .year = "1999", .track = 7, .genre = 8})));
    CHECK(r.tagged);
    CHECK(text(r.tag.tagText3) == "v1 album"s);
    CHECK(text(r.tag.tagText4) == "1999"s);
    CHECK(r.tag.tagNumber6 == 7);
    CHECK(text(r.tag.tagText7) == "Jazz"s);
}

std::vector<BytesRow> failedOpensRows() {
    std::vector<BytesRow> rows;
    // A tiny valid tag reused ahead of files that must still fail to open.
    std::string tag = mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")});
    rows.push_back({"empty", ""s});
    rows.push_back({"text", "Hello, this is a plain text file and not audio at all.\n"s});
    rows.push_back({"tag only", tag});
    rows.push_back({"tag cut off", tag.substr(0, tag.size() - 3)});
    rows.push_back({"tag then text", tag + "Not audio, just some text after a tag."s});
    // 300 bytes: less than one 417-byte frame.
    rows.push_back({"first frame cut off", tag + kAudio.substr(0, 300)});
    // One whole 417-byte frame plus 3 bytes of the next one.
    rows.push_back({"second frame cut off", tag + kAudio.substr(0, 420)});
    // One whole frame, then no frame where its header says the next one starts.
    rows.push_back(
        {"one frame header then junk", tag + kAudio.substr(0, 417) + std::string(500, 'x')});
    // One 44100 Hz frame followed by the first 300 bytes of a 48000 Hz frame; the two do not make
    // one stream.
    rows.push_back(
        {"next header of another stream, cut off",
         tag + kAudio.substr(0, 417) + mp3::frames(1, {.sampleRate = 48000}).substr(0, 300)});
    rows.push_back({"ID3v1 only", mp3::id3v1({.title = "T"})});
    // A lone frame header with no frame after it.
    rows.push_back({"garbage with a sync word", "\xFF\xFB\x90\x00"s + std::string(1000, '\x55')});
    // a single frame stands for a stream only where the audio starts
    rows.push_back({"single frame after noise",
                    mp3::noise(1000, 9) + mp3::frames(1, {.bitRate = 320}) + mp3::id3v1({})});
    // Two frames with noise on both sides do not count as a stream. Compare "two frames after
    // noise" in streamFoundRows, where only an ID3v1 tag follows them.
    rows.push_back(
        {"two frames inside noise", mp3::noise(1000, 9) + mp3::frames(2) + mp3::noise(1000, 4)});
    // Two ID3v2 tags and an ID3v1 tag but no audio.
    rows.push_back({"stacked tags only", tag + tag + mp3::id3v1({.title = "T"})});
    // a PCM WAVE is refused even when its samples would read as frames
    rows.push_back({"PCM WAVE", mp3::wave(1, kAudio)});
    // 300000 bytes of noise, a PNG, and an MP4 after a tag: none is MPEG audio.
    rows.push_back({"noise", mp3::noise(300000)});
    rows.push_back({"PNG", mp3::png(300000)});
    rows.push_back({"MP4", tag + mp3::mp4(300000)});
    // A whole scan window of zeros puts the stream out of reach; streamFoundRows has it found 4096
    // bytes sooner.
    rows.push_back({"stream past the scan window",
                    tag + std::string(vbmp3::StreamFinder::kWindow, '\0') + kAudio});
    // kMaxFalseSyncs false headers stop the scan; with one fewer the stream is found.
    rows.push_back({"stream after too many false syncs",
                    tag + falseSyncs(vbmp3::StreamFinder::kMaxFalseSyncs) + kAudio});
    rows.push_back({"stream after noise of the scan window's size",
                    tag + mp3::noise(vbmp3::StreamFinder::kWindow, 7) + kAudio});
    return rows;
}

// The record is pre-filled, but only the return values are checked: 0 from the open, and 0 from
// the tag query because a failed open leaves no current file.
TEST_CASE_FIXTURE(Files, "failedOpens") {
    for (const auto& [name, bytes] : failedOpensRows()) {
        INFO(name);
        OpenInfo info;
        std::memset(&info, 0x55, sizeof info);
        CHECK(vbmp3_open(write(bytes).c_str(), &info) == int16_t(0));
        TagInfo tag;
        CHECK(vbmp3_getTagInfo(&tag) == int16_t(0));
        vbmp3_close();
    }
}

// Files other readers open: the stream is found past what stands before it, and its
// properties are those of the real stream.
std::vector<StreamRow> streamFoundRows() {
    std::vector<StreamRow> rows;

    // MPEG-2, 64 kbps, 22050 Hz, mono: each frame is 72 * 64000 / 22050 = 208 bytes, and 200
    // frames of 576 samples last 5.2 s.
    const mp3::Format low{.version = 2, .bitRate = 64, .sampleRate = 22050, .mono = true};
    const std::string audio = mp3::frames(200, low); // 200 * 208 bytes, 5.2 s
    const std::string tag = mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")});
    // Three stacked tags, one with a footer and one with padding, ahead of the audio.
    rows.push_back(
        {"stacked tags",
         tag + mp3::id3v2(4, {}, {.footer = true}) + mp3::id3v2(2, {}, {.padding = 100}) + audio,
         64, 22050, 5});
    rows.push_back(
        {"padding longer than 4 KB", tag + std::string(5000, '\0') + audio, 64, 22050, 5});
    // A second ID3 header whose four size bytes of 0x7F claim the largest sync-safe size,
    // 268435455 bytes. The stream must still be found past it and the noise.
    rows.push_back({"remains of a broken tag",
                    tag + "ID3\x03\0\0\x7F\x7F\x7F\x7F"s + mp3::noise(700) + audio, 64, 22050, 5});
    rows.push_back({"noise after the tag", tag + mp3::noise(20000) + audio, 64, 22050, 5});
    rows.push_back({"false syncs after the tag", tag + falseSyncs(3) + audio, 64, 22050, 5});
    rows.push_back({"stream after as many false syncs as are passed",
                    tag + falseSyncs(vbmp3::StreamFinder::kMaxFalseSyncs - 1) + audio, 64, 22050,
                    5});
    rows.push_back({"noise at the start, no tag",
                    mp3::noise(3000, 5) + audio + mp3::id3v1({.title = "v1"}), 64, 22050, 5});
    // The first 44100 Hz frame is followed by a 48000 Hz stream. The properties come from the
    // latter: 3 * 1152 / 48000 = 0.07 s, so 0 seconds.
    rows.push_back({"first frame of another stream",
                    tag + kAudio.substr(0, 417) + mp3::frames(3, {.sampleRate = 48000}), 128, 48000,
                    0});
    // the scan reads 64 KB at a time, the last 2 KB again with the next
    for (size_t gap : {65536 - 2048 - 1, 65536 - 2048 + 1, 65536 + 1000})
        rows.push_back({"stream after " + std::to_string(gap) + " bytes of noise",
                        tag + mp3::noise(gap, 3) + audio, 64, 22050, 5});
    // 4096 bytes short of the window's end, the stream is still found.
    rows.push_back({"stream just inside the scan window",
                    tag + std::string(vbmp3::StreamFinder::kWindow - 4096, '\0') + audio, 64, 22050,
                    5});
    // Two 320 kbps frames up to the ID3v1 tag form a stream: 2 * 1152 / 44100 = 0.05 s, so 0
    // seconds.
    rows.push_back({"two frames after noise",
                    mp3::noise(1000, 9) + mp3::frames(2, {.bitRate = 320}) + mp3::id3v1({}), 320,
                    44100, 0});
    // duration from the data chunk, not the chunks after it
    rows.push_back({"RIFF/WAVE of MPEG Layer III",
                    mp3::wave(0x55, audio, "junk\x10\x27\0\0"s + std::string(10000, '\0')), 64,
                    22050, 5});
    // A WAVE after an ID3v2 tag whose data chunk has an odd size: the audio plus one byte.
    rows.push_back({"RIFF/WAVE after an ID3v2 tag, odd data size",
                    tag + mp3::wave(0x55, audio + "x"), 64, 22050, 5});
    return rows;
}

// openNumber3, 4 and 6 hold bitrate, sample rate and whole seconds, as audioProperties shows.
TEST_CASE_FIXTURE(Files, "streamFound") {
    for (const auto& [name, bytes, bitRate, sampleRate, seconds] : streamFoundRows()) {
        INFO(name);
        Read r = readFile(write(bytes));
        CHECK(r.opened);
        CHECK(r.open.openNumber3 == bitRate);
        CHECK(r.open.openNumber4 == sampleRate);
        CHECK(r.open.openNumber6 == seconds);
    }
}

// A large file that is not MPEG audio costs the scan window, not the whole file.
TEST_CASE_FIXTURE(Files, "nonMpegReadCost") {
    // 4 << 20 = 4194304 bytes of noise, four times the byte limit checked below.
    std::string path = write(mp3::noise(4 << 20, 13));
    long long before = bytesRead();
    if (before < 0) {
        MESSAGE("skipped: no /proc/self/io to count bytes read");
        return;
    }
    // Opened with no record to fill; only the bytes read matter here.
    CHECK(vbmp3_open(path.c_str(), nullptr) == int16_t(0));
    long long read = bytesRead() - before;
    // The scan may read at most 1 MiB plus 8192 bytes of a 4 MiB file.
    CHECK(read <= (1 << 20) + 8192);
}

TEST_CASE_FIXTURE(Files, "unreadableFile") {
    // Both a missing file and a folder must fail to open.
    CHECK(vbmp3_open((dir.path() / "missing.mp3").string().c_str(), nullptr) == int16_t(0));
    CHECK(vbmp3_open(dir.path().string().c_str(), nullptr) == int16_t(0));
#if !defined(_WIN32)
    // Root reads files whatever their mode, so the permission case cannot fail there.
    if (geteuid() == 0) {
        MESSAGE("skipped: running as root, a file without read permission can be read");
        return;
    }
    std::string path = write(kAudio);
    CHECK(chmod(path.c_str(), 0) == 0);
    CHECK(vbmp3_open(path.c_str(), nullptr) == int16_t(0));
    // The whole read reports the failing call's EACCES in systemError.
    CHECK(readWhole(path, 65001).systemError == EACCES);
#endif
}

TEST_CASE_FIXTURE(Files, "audioProperties") {
    // 100 default frames with no tag: opened but not tagged, 128 kbps, 44100 Hz, two channels.
    Read r = readFile(write(mp3::frames(100)));
    CHECK(r.opened);
    CHECK(!r.tagged); // no tag at all
    CHECK(text(r.open.title) == ""s);
    CHECK(r.open.openNumber3 == 128);
    CHECK(r.open.openNumber4 == 44100);
    CHECK(r.open.openNumber5 == 2);
    CHECK(r.open.openNumber6 == 2); // 100 * 1152 / 44100 = 2.6 s

    r = readFile(write(
        mp3::id3v2(3, {}) +
        mp3::xingFrames(2000, {.version = 2, .bitRate = 64, .sampleRate = 22050, .mono = true})));
    // An MPEG-2 mono stream with a Xing frame: 64 kbps, 22050 Hz, one channel.
    CHECK(r.opened);
    CHECK(r.tagged); // an empty ID3v2 tag is a tag
    CHECK(r.open.openNumber3 == 64);
    CHECK(r.open.openNumber4 == 22050);
    CHECK(r.open.openNumber5 == 1);
    CHECK(r.open.openNumber6 == 52); // 2000 * 576 / 22050 = 52.2 s

    // a single frame that ends exactly where the audio ends
    r = readFile(
        write(mp3::frames(1, {.layer = 2, .bitRate = 192, .sampleRate = 48000}) + mp3::id3v1({})));
    // One layer II frame of 192 kbps at 48000 Hz is taken as a stream because only an ID3v1 tag
    // follows it. Compare "single frame after noise" in failedOpensRows.
    CHECK(r.opened);
    CHECK(r.open.openNumber3 == 192);
}

TEST_CASE_FIXTURE(Files, "currentFile") {
    TagInfo tag;
    // The library keeps one current file across calls, so earlier tests could leave one open; this
    // clears it first.
    vbmp3_close();
    CHECK(vbmp3_getTagInfo(&tag) == int16_t(0)); // nothing open
    std::string tagged = write(mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "One")}) + kAudio);
    std::string plain = write(kAudio);
    CHECK(vbmp3_open(tagged.c_str(), nullptr));
    CHECK(vbmp3_getTagInfo(&tag));
    // A second open replaces the first: the untagged file is now current, so the tag query fails.
    CHECK(vbmp3_open(plain.c_str(), nullptr)); // replaces the current file
    CHECK(vbmp3_getTagInfo(&tag) == int16_t(0));
    CHECK(vbmp3_open(tagged.c_str(), nullptr));
    CHECK(!vbmp3_open(write("junk").c_str(), nullptr)); // a failed open leaves nothing current
    CHECK(vbmp3_getTagInfo(&tag) == int16_t(0));
    CHECK(vbmp3_open(tagged.c_str(), nullptr));
    // a read of its own leaves the current file as it was
    ReadInfo other;
    // vbmp3_readFile works on its own record and does not touch the current file, which must still
    // give "One".
    CHECK(vbmp3_readFile(plain.c_str(), 65001, &other));
    CHECK(vbmp3_getTagInfo(&tag));
    CHECK(text(tag.tagText1) == "One"s);
    vbmp3_close();
    CHECK(vbmp3_getTagInfo(&tag) == int16_t(0));
}

#if !defined(_WIN32)
// POSIX names are UTF-8: a caller in code page 932 hands its bytes, which name the same file.
TEST_CASE_FIXTURE(Files, "codePagePath") {
    // 1252 is refused, returning 0.
    CHECK(vbmp3_setCodePage(1252) == int16_t(0));
    std::string name = (dir.path() / "日本.mp3").string();
    mp3::writeFile(name, kAudio);
    // The same name as its code-page-932 bytes, naming the file written in UTF-8 above.
    std::string cp932Name = (dir.path() / "\x93\xFA\x96\x7B.mp3").string();
    CHECK(vbmp3_setCodePage(932));
    // In page 932 the path's bytes are converted to UTF-8 before the file is opened, so the file
    // written under the UTF-8 name is found.
    CHECK(vbmp3_open(cp932Name.c_str(), nullptr));
    CHECK(vbmp3_setCodePage(65001));
    CHECK(vbmp3_open(name.c_str(), nullptr));
    vbmp3_close();
}
#endif

// Only the frames we need are read: a large picture is passed by its size, under its 2.2 name
// in a 2.3 tag too.
TEST_CASE_FIXTURE(Files, "pictureNotRead") {
    // The picture under its 2.3 name and under both short forms of its 2.2 name.
    for (std::string id : {"APIC"s, "PIC\0"s, "PIC "s}) {
        INFO(id);
        std::string path = write(mp3::id3v2(3, {mp3::text("TPE1", Enc::Latin1, "Before"),
                                                mp3::renamed(mp3::picture(800000, 0xFF), id),
                                                mp3::text("TIT2", Enc::Latin1, "After")}) +
                                 kAudio + mp3::id3v1({.comment = "c"}));
        // Counted after the file is written, so only the library's reads are measured.
        long long before = bytesRead();
        if (before < 0) {
            MESSAGE("skipped: no /proc/self/io to count bytes read");
            return;
        }
        Read r = readFile(path);
        long long read = bytesRead() - before;
        CHECK(r.tagged);
        CHECK(text(r.tag.tagText1) == "After"s);
        CHECK(text(r.tag.artist) == "Before"s);
        // An 800000-byte picture sits between the two text frames, yet the whole read stays under
        // 64 KB.
        CHECK(read < 64 * 1024);
    }
}

// The bytes of every file of the tables above.
std::vector<BytesRow> tableFiles() {
    // Builds all four tables again and moves each file's bytes out, so every call returns new rows
    // in this order: fields, code page 932, stream, failed opens.
    std::vector<BytesRow> rows;
    for (auto& r : fieldsRows())
        rows.push_back({r.name, std::move(r.bytes)});
    for (auto& r : cp932OutputRows())
        rows.push_back({r.name, std::move(r.bytes)});
    for (auto& r : streamFoundRows())
        rows.push_back({r.name, std::move(r.bytes)});
    for (auto& r : failedOpensRows())
        rows.push_back({r.name, std::move(r.bytes)});
    return rows;
}

// The reentrant read finds what the current file's entry points find, whatever page the current
// file is read in meanwhile.
TEST_CASE_FIXTURE(Files, "readFileAgrees") {
    // Each table file is written once and read in both pages.
    for (const auto& [name, bytes] : tableFiles()) {
        INFO(name);
        const std::string path = write(bytes);
        for (int page : {65001, 932}) {
            INFO(page);
            const ReadInfo expected = readCurrent(path, page);
            // The global page is set to the other page, so the whole read gets the right result
            // only if it uses its own argument.
            vbmp3_setCodePage(page == 932 ? 65001 : 932);
            int16_t result = -1;
            const ReadInfo info = readWhole(path, page, &result);
            vbmp3_setCodePage(65001);
            CHECK(result == expected.opened);
            CHECK(info.opened == expected.opened);
            CHECK(info.tagged == expected.tagged);
            // Every table file exists and can be read, so no system error is expected.
            CHECK(info.systemError == 0);
            CHECK(text(info.open.title) == text(expected.open.title));
            // Every byte of the two records must agree, not only the fields checked above.
            CHECK(sameRecord(info, expected));
        }
    }
}

// The UTF-8 text as a field of `size` bytes holds it: cut before a character that does not fit.
std::string fieldCut(const std::string& s, size_t size) {
    // Start at the field's size, or at the text's end if that is shorter.
    size_t n = std::min(s.size(), size);
    // While the byte at the cut is a UTF-8 continuation byte (10xxxxxx), the cut moves back to
    // that character's start. Example: 127 'a' and é (129 bytes) with size 128: s[128] is é's
    // second byte, so n becomes 127.
    while (n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// The whole record takes every file as the reentrant read does, by the same rules: its texts are
// what the fields cut, its stream the same.
TEST_CASE_FIXTURE(Files, "recordAgreesWithReadFile") {
    // Each table file is read by both the whole record read and the reentrant read.
    for (const auto& [name, bytes] : tableFiles()) {
        INFO(name);
        const std::string path = write(bytes);
        const ReadInfo info = readWhole(path, 65001);
        const Record r = readRecord(path);
        CHECK(r.result == info.opened);
        CHECK(r.info.opened == info.opened);
        CHECK(r.info.tagged == info.tagged);
        // Every text pointer must be set even when the file did not open.
        CHECK(r.textsSet);
        // The field comparisons only mean something for files that opened.
        if (!info.opened)
            continue;
        CHECK(r.info.sampleRate == info.open.openNumber4);
        CHECK(r.info.channels == info.open.openNumber5);
        // openNumber6 drops the fraction, so the record's milliseconds may lie up to one second
        // above its seconds times 1000.
        CHECK(std::abs(r.info.milliseconds - 1000LL * info.open.openNumber6) <= 1000);
        // The record's full texts, cut as the fixed 128-byte fields cut them, must equal those
        // fields.
        CHECK(fieldCut(r.title, 128) == text(info.open.title));
        CHECK(fieldCut(r.artist, 128) == text(info.tag.artist));
        CHECK(fieldCut(r.album, 128) == text(info.tag.tagText3));
        // The year field holds four bytes.
        CHECK(fieldCut(r.year, 4) == text(info.tag.tagText4));
        // The record gives the track as text, and its leading number must equal the tag's number.
        CHECK(std::atoi(r.track.c_str()) == info.tag.tagNumber6);
        CHECK(fieldCut(r.genre, 128) == text(info.tag.tagText7));
        CHECK(fieldCut(r.comment, 128) == text(info.tag.comment));
    }
}

#if defined(_WIN32)
// The system error each platform reports for a missing file, a missing folder, and a folder given
// as a file.
constexpr int kNoFile = ERROR_FILE_NOT_FOUND;
constexpr int kNoFolder = ERROR_PATH_NOT_FOUND;
constexpr int kFolderOpened = ERROR_ACCESS_DENIED; // a folder opens only with backup semantics
#else
constexpr int kNoFile = ENOENT;
constexpr int kNoFolder = ENOENT;
constexpr int kFolderOpened = 0; // it opens, and is no regular file
#endif

// A path, the code page to read it in, and the flags and system error expected from the whole
// read.
struct OutcomeRow {
    std::string name, path;
    int codePage;
    bool opened, tagged;
    int systemError;
};

TEST_CASE_FIXTURE(Files, "readFileOutcome") {
    // One tagged file serves several rows in different code pages.
    const std::string taggedFile =
        write(mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")}) + kAudio);
    const std::string missing = (dir.path() / "missing.mp3").string();
    // Besides bad paths, an empty name and unknown code pages give no system error at all. The
    // file is not even tried there.
    std::vector<OutcomeRow> rows{
        {"tagged", taggedFile, 65001, true, true, 0},
        {"tagged, code page 932", taggedFile, 932, true, true, 0},
        {"audio without a tag", write(kAudio), 65001, true, false, 0},
        {"not MPEG", write("plain text, not audio"), 65001, false, false, 0},
        {"empty", write(""), 932, false, false, 0},
        {"a folder", dir.path().string(), 65001, false, false, kFolderOpened},
        {"missing", missing, 65001, false, false, kNoFile},
        {"missing, code page 932", missing, 932, false, false, kNoFile},
        {"in a missing folder", (dir.path() / "none" / "f.mp3").string(), 65001, false, false,
         kNoFolder},
        {"empty name", "", 65001, false, false, 0},
        // an unknown code page reads nothing, not even the name
        {"unknown code page", taggedFile, 1252, false, false, 0},
        {"code page 0", taggedFile, 0, false, false, 0},
        {"missing, unknown code page", missing, 65000, false, false, 0},
    };
#if !defined(_WIN32)
    // A path through a regular file as if it were a folder gives ENOTDIR on POSIX.
    rows.push_back({"below a file", taggedFile + "/f.mp3", 65001, false, false, ENOTDIR});
#endif
    for (const auto& [name, path, codePage, opened, tagged, systemError] : rows) {
        INFO(name);
        int16_t result = -1;
        const ReadInfo info = readWhole(path, codePage, &result);
        CHECK(result == int16_t(opened));
        CHECK(info.opened == int32_t(opened));
        CHECK(info.tagged == int32_t(tagged));
        CHECK(info.systemError == systemError);
        // reserved is always written as zero.
        CHECK(info.reserved == 0);
        // zero wherever nothing was found
        CHECK(allZero(&info.open, sizeof info.open) == !opened);
        CHECK(allZero(&info.tag, sizeof info.tag) == !tagged);
    }
    ReadInfo info;
    std::memset(&info, 0x55, sizeof info);
    // A null path clears the whole record, systemError included, and returns 0.
    CHECK(vbmp3_readFile(nullptr, 65001, &info) == int16_t(0));
    CHECK(allZero(&info, sizeof info));
    // A null record pointer makes the read return 0 even for a good file.
    CHECK(vbmp3_readFile(taggedFile.c_str(), 65001, nullptr) == int16_t(0));
}

// Reads side by side, of one file and of many: each gives what the read alone gives.
TEST_CASE_FIXTURE(Files, "readsAtOnce") {
    // A path, a code page, and the record a lone read gave for that pair.
    struct Case {
        std::string path;
        int codePage;
        ReadInfo expected;
    };
    std::vector<Case> cases;
    // Each file is added twice, once per page, with its expected record taken from a read on this
    // thread before any other thread starts.
    auto add = [&](const std::string& path) {
        for (int page : {65001, 932})
            cases.push_back({path, page, readWhole(path, page)});
    };
    // One file with all that a read holds while it runs: a frame to inflate, text to convert
    // both ways, an APE and an ID3v1 tag.
    auto title = mp3::text("TIT2", Enc::Utf16, "日本語の曲");
    // The compressed title gives the read a frame to inflate while other reads run beside it.
    title.compress = true;
    add(write(mp3::id3v2(3, {title, mp3::text("TCON", Enc::Latin1, "(17)"),
                             mp3::comment(Enc::Latin1, "", "\x83\x65\x83\x58\x83\x67")}) +
              kAudio + mp3::ape({{"Album", "Ape album"}}) +
              mp3::id3v1({.artist = "\x93\xFA\x96\x7B", .year = "1999", .track = 3})));
    // The first file must really be tagged, or the shared case would test little.
    REQUIRE(cases[0].expected.tagged);
    for (const auto& [name, bytes] : tableFiles())
        add(write(bytes));
    // the error number is each thread's own
    add((dir.path() / "missing.mp3").string());
    // A missing file comes last, so concurrent reads also check that each keeps its own system
    // error.
    REQUIRE(cases.back().expected.systemError == kNoFile);

    // 8 threads of 300 reads each, in two rounds.
    constexpr int kThreads = 8;
    constexpr int kReads = 300;
    // First every thread reads the one file in both pages, then each walks the whole list.
    for (bool oneFile : {true, false}) {
        INFO((oneFile ? "one file" : "different files"));
        std::atomic<int> wrong{0};
        {
            // Five minutes for both rounds' threads; a deadlock in the reads ends the process.
            Watchdog watchdog(std::chrono::minutes(5));
            // Every thread waits here until all eight have arrived, so the reads start together
            // and overlap.
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    // each thread starts elsewhere in the list, so that the files differ
                    const size_t first = t * cases.size() / kThreads;
                    for (int i = 0; i < kReads; ++i) {
                        // In one-file mode i % 2 alternates cases 0 and 1: the same file in pages
                        // 65001 and 932.
                        const Case& c = cases[oneFile ? i % 2 : (first + i) % cases.size()];
                        int16_t result = -1;
                        const ReadInfo info = readWhole(c.path, c.codePage, &result);
                        // A wrong return value or any differing byte counts as one wrong read; the
                        // count is atomic because all threads add to it.
                        if (result != c.expected.opened || !sameRecord(info, c.expected))
                            ++wrong;
                    }
                });
            }
            // All threads are joined inside the watchdog's scope, so the watchdog is released only
            // after every read has ended.
            for (auto& thread : threads)
                thread.join();
        }
        CHECK(wrong.load() == 0);
    }
}

#if !defined(_WIN32)
// Memory running short inside a read says so: the record holds ENOMEM and nothing else, so
// that a caller reads the file again rather than take it for no MPEG audio. Any other failure
// in there (a length_error) is the file's: a plain failure, as before. Every file of the
// tables, each read on a thread of its own whose allocations fail from the first, the second
// or the third on.
TEST_CASE_FIXTURE(Files, "memoryShortInsideARead") {
    // Rows keep the names for CAPTURE; files pair each path with the record a read gave before any
    // faults were set up.
    const std::vector<BytesRow> rows = tableFiles();
    std::vector<std::pair<std::string, ReadInfo>> files;
    for (const auto& [name, bytes] : rows) {
        const std::string path = write(bytes);
        files.emplace_back(path, readWhole(path, 65001));
    }
    // The fault to inject, how often it is injected, and the system error expected from a read it
    // spoils.
    const struct {
        AllocationFaults::Fault fault;
        int every;
        int systemError;
    } cases[] = {
        {AllocationFaults::Fault::OutOfMemory, 1, ENOMEM},
        {AllocationFaults::Fault::OutOfMemory, 2, ENOMEM},
        {AllocationFaults::Fault::OutOfMemory, 3, ENOMEM},
        {AllocationFaults::Fault::LengthError, 1, 0},
    };
    for (const auto& c : cases) {
        CAPTURE(c.every);
        CAPTURE(c.systemError);
        // Faults stay set up for the whole pass over the files of this case and end when faults
        // goes out of scope.
        const AllocationFaults faults({.fault = c.fault, .every = c.every});
        int failed = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            CAPTURE(rows[i].name);
            const auto& [path, clean] = files[i];
            int16_t result = -1;
            ReadInfo info;
            // Each read runs on a new thread and is joined before its record is checked.
            std::thread([&] { info = readWhole(path, 65001, &result); }).join();
            // A read that still gives the clean record is not counted, whatever happened to its
            // allocations.
            if (sameRecord(info, clean))
                continue;
            // Any read that differs must be a plain failure: it returns 0, has the expected system
            // error and leaves the open record all zero.
            ++failed;
            CHECK(result == 0);
            CHECK(info.systemError == c.systemError);
            CHECK(allZero(&info.open, sizeof info.open));
            // opened, tagged and reserved must all be zero in a spoiled read.
            CHECK(info.opened + info.tagged + info.reserved == 0);
        }
        // At least one file must be hit, or this case tested nothing.
        CHECK(failed > 0);
        // Every spoiled read must match at least one injected fault, as the faults object counts
        // them.
        CHECK(faults.faults() >= failed);
    }
}
#endif
