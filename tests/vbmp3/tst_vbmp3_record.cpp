// The whole record of one file through the C interface: every text whole, the stream's facts.
#include "files.h"
#include "mp3builder.h"
#include "readcount.h"
#include "record.h"
#include "vbmp3.h"

#include <doctest/doctest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;
using mp3::Enc;
using mp3::Format;
using mp3::VbrTag;

namespace {

struct StreamRow {
    std::string name, bytes;
    int version, layer, bitRate, sampleRate, channels, lengthFrom;
    double seconds; // the true length
};

int samplesPerFrame(const Format& f) {
    return f.layer == 1 ? 384 : f.layer == 2 || f.version == 1 ? 1152 : 576;
}

// An ID3v2.3 tag with 3000 bytes of padding, so the audio begins well past the tag's one frame and
// the reader must skip the whole declared tag size to find it.
const std::string kTagBefore =
    mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")}, {.padding = 3000});
// APE first, then ID3v1 last, so both trailing tags must be set aside before the file's end is
// taken as the end of the audio.
const std::string kTagsAfter = mp3::ape({{"Album", "A"}}) + mp3::id3v1({.title = "T"});

// Constant bit rate: the length is the audio's bits over the bit rate.
StreamRow constant(std::string name, const Format& f, int n, const std::string& before = {},
                   const std::string& after = {}) {
    // Only the frames are measured, so tags around them add nothing to the length: 16000 bytes at
    // 128 kbps is 128000 bits over 128000 bits a second, one second.
    const std::string audio = mp3::frames(n, f);
    return {std::move(name),
            before + audio + after,
            f.version,
            f.layer,
            f.bitRate,
            f.sampleRate,
            f.mono ? 1 : 2,
            VBMP3_LENGTH_FROM_SIZE,
            audio.size() * 8 / (f.bitRate * 1000.0)};
}

// A stream whose first frame counts it, then frames of the bit rates given, n of each.
StreamRow counted(std::string name, VbrTag tag, bool byteCount, const Format& f,
                  const std::vector<std::pair<int, int>>& parts, const std::string& before = {},
                  const std::string& after = {}) {
    // The first frame holds the VBR header and counts itself, so frames starts at 1 and each part
    // adds its n.
    std::string rest;
    uint32_t frames = 1;
    for (const auto& [bitRate, n] : parts) {
        Format part = f;
        part.bitRate = bitRate;
        rest += mp3::frames(n, part);
        frames += static_cast<uint32_t>(n);
    }
    // The byte count the header would give covers the header frame and every frame after it, but
    // no tags.
    const size_t size = mp3::frameLength(f) + rest.size();
    // Without a byte count the header gets 0, so the reader must take the size from the file less
    // its tags.
    const std::string audio =
        mp3::vbrFrame(tag, frames, byteCount ? static_cast<uint32_t>(size) : 0, f) + rest;
    // With mpeg25 and lowMix: 1+50+100+60 = 211 frames, times 576 samples, over 11025 Hz, is about
    // 11.02 seconds.
    const double seconds = double(frames) * samplesPerFrame(f) / f.sampleRate;
    const int from = tag == VbrTag::Xing   ? VBMP3_LENGTH_FROM_XING
                     : tag == VbrTag::Info ? VBMP3_LENGTH_FROM_INFO
                                           : VBMP3_LENGTH_FROM_VBRI;
    // Info stands at a constant bit rate
    const int bitRate =
        tag == VbrTag::Info ? f.bitRate : static_cast<int>(std::lround(size * 8 / seconds / 1000));
    return {std::move(name), before + audio + after, f.version, f.layer, bitRate,
            f.sampleRate,    f.mono ? 1 : 2,         from,      seconds};
}

std::vector<StreamRow> streamRows() {
    // Fields not named keep Format's defaults; the row built from {} is named MPEG-1 layer III
    // stereo.
    const Format mpeg2Mono{.version = 2, .bitRate = 64, .sampleRate = 22050, .mono = true};
    const Format mpeg25{.version = 25, .bitRate = 32, .sampleRate = 11025};
    // bit rates apart from the first frame's, so that no single frame gives the average
    const std::vector<std::pair<int, int>> mix{{320, 40}, {64, 90}, {192, 30}};
    // Lower rates down to 8 kbps, for the versions whose frames hold 576 samples.
    const std::vector<std::pair<int, int>> lowMix{{160, 50}, {8, 100}, {48, 60}};
    // The two rows with zero bytes after the stream have no trailing tag to find, so the length
    // must come from the header's frame count and not from the file's size.
    return {
        constant("MPEG-1 layer III, stereo", {}, 300),
        constant("tags before and after the audio", {}, 300, kTagBefore, kTagsAfter),
        constant("MPEG-2 layer III, mono", mpeg2Mono, 250, kTagBefore),
        constant("MPEG-2.5 layer III, stereo", mpeg25, 200, {}, kTagsAfter),
        constant("MPEG-1 layer II", {.layer = 2, .bitRate = 192, .sampleRate = 48000}, 200),
        constant("MPEG-1 layer I", {.layer = 1, .bitRate = 256, .sampleRate = 32000}, 400),
        constant("MPEG-2 layer II, mono",
                 {.version = 2, .layer = 2, .bitRate = 96, .sampleRate = 16000, .mono = true}, 100),
        counted("Xing with a byte count, tags before and after", VbrTag::Xing, true, {}, mix,
                kTagBefore, kTagsAfter),
        counted("Xing without a byte count, tags before and after", VbrTag::Xing, false, {}, mix,
                kTagBefore, kTagsAfter),
        counted("Xing, MPEG-1 mono", VbrTag::Xing, true, {.mono = true}, mix),
        counted("Xing, MPEG-2 mono", VbrTag::Xing, true, mpeg2Mono, lowMix, kTagBefore),
        counted("Xing, MPEG-2.5", VbrTag::Xing, false, mpeg25, lowMix, {}, kTagsAfter),
        counted("Info, MPEG-1", VbrTag::Info, true, {}, {{128, 299}}, kTagBefore, kTagsAfter),
        // what follows the stream is no tag: the header's counts still hold
        counted("Xing with a byte count, junk after the stream", VbrTag::Xing, true, {}, mix, {},
                std::string(5000, '\0')),
        counted("Info, MPEG-2 mono, junk after the stream", VbrTag::Info, false, mpeg2Mono,
                {{64, 200}}, {}, std::string(3000, '\0')),
        counted("VBRI, MPEG-1", VbrTag::Vbri, true, {}, mix, kTagBefore, kTagsAfter),
        counted("VBRI, MPEG-2 mono", VbrTag::Vbri, true, mpeg2Mono, lowMix),
    };
}

} // namespace

// Each row is written to its own file and read whole; the length may differ from the true one by
// at most a millisecond, to allow for rounding.
TEST_CASE_FIXTURE(Files, "recordStream") {
    for (const auto& row : streamRows()) {
        INFO(row.name);
        // write, from the Files fixture, gives the path of a new file holding the bytes.
        const Record r = readRecord(write(row.bytes));
        REQUIRE(r.result == 1);
        CHECK(r.info.version == row.version);
        CHECK(r.info.layer == row.layer);
        CHECK(r.info.bitRate == row.bitRate);
        CHECK(r.info.sampleRate == row.sampleRate);
        CHECK(r.info.channels == row.channels);
        CHECK(r.info.lengthFrom == row.lengthFrom);
        CHECK(std::abs(r.info.milliseconds - row.seconds * 1000) <= 1);
    }
}

namespace {

// Entries left out of texts in a row's braces stay empty, so a row names only the fields it sets.
struct TextsRow {
    std::string name, bytes;
    // title, artist, album, year, track, genre, comment
    std::array<std::string, 7> texts;
};

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Twenty frames in Format's defaults, enough for a file to count as audio.
const std::string kAudio = mp3::frames(20);

std::vector<TextsRow> textsRows() {
    std::vector<TextsRow> rows;
    // Eight characters 37 times make 296, and the four after make 300.
    const std::string japanese = repeated("日本語の長い曲名", 300 / 8) + "でした。"; // 300
    rows.push_back({"a 300-character Japanese title in UTF-16",
                    mp3::id3v2(3, {mp3::text("TIT2", Enc::Utf16, japanese)}) + kAudio,
                    {japanese}});

    // past what the 128-byte fields look at: frames read in part, decoded texts cut
    const std::string longComment = repeated("コメント", 1000);
    // With é and the compressed flag, this text must be inflated and decoded as UTF-8 before it
    // can be compared.
    const std::string longAlbum = repeated("Album é ", 1000);
    // Each 0xFF byte must come back as ÿ once unsynchronisation is undone; the expected text is
    // 20000 of them.
    const std::string latin1Ff(20000, '\xFF'); // unsynchronised: a zero after each byte
    const std::string longGenre = repeated("Genre ", 1000);
    auto album = mp3::text("TALB", Enc::Utf8, longAlbum);
    album.compress = true;
    auto artist = mp3::text("TPE1", Enc::Latin1, latin1Ff);
    artist.unsync = true;
    // There is no title, year or track here, and the genre can only come from the APE tag, so
    // these rows expect each text at its full length.
    rows.push_back({"long texts: UTF-16, compressed, unsynchronised, APE",
                    mp3::id3v2(4, {album, artist, mp3::comment(Enc::Utf16, "", longComment)}) +
                        kAudio + mp3::ape({{"Genre", longGenre}}),
                    {"", repeated("ÿ", 20000), longAlbum, "", "", longGenre, longComment}});

    // The expected row says the title and album bytes must read as Shift-JIS and the others as
    // Latin-1; track 7 comes out as "7" and genre 17 as "Rock".
    rows.push_back({"Shift-JIS and Latin-1 in ID3v1",
                    kAudio + mp3::id3v1({.title = "\x93\xFA\x96\x7B\x8C\xEA",
                                         .artist = "Mot\xF6rhead",
                                         .album = "\xB1\xB2\xB3",
                                         .year = "1999",
                                         .comment = "Pok\xE9mon",
                                         .track = 7,
                                         .genre = 17}),
                    {"日本語", "Motörhead", "ｱｲｳ", "1999", "7", "Rock", "Pokémon"}});

    // Each field is taken from the first tag that has it: the empty TPE1 gives way to APE's
    // artist, the year comes only from ID3v1, "3/12" stays whole, and "(17)" wins over ID3v1's
    // genre 8.
    rows.push_back(
        {"field by field: ID3v2, then APE, then ID3v1",
         mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "v2 title"),
                        mp3::text("TPE1", Enc::Latin1, ""), mp3::text("TCON", Enc::Latin1, "(17)"),
                        mp3::text("TRCK", Enc::Latin1, "3/12")}) +
             kAudio +
             mp3::ape({{"Artist", "ape artist"}, {"Title", "ape title"}, {"Album", "ape album"}}) +
             mp3::id3v1({.title = "v1 title",
                         .artist = "v1 artist",
                         .album = "v1 album",
                         .year = "1999",
                         .comment = "v1 comment",
                         .track = 4,
                         .genre = 8}),
         {"v2 title", "ape artist", "ape album", "1999", "3/12", "Rock", "v1 comment"}});

    // A number in brackets, a bare number and a name give the same genre; a number in brackets
    // followed by text gives the text.
    for (const auto& [genre, name] : std::vector<std::pair<std::string, std::string>>{
             {"(17)", "Rock"}, {"17", "Rock"}, {"Rock", "Rock"}, {"(8)Jazz rock", "Jazz rock"}})
        rows.push_back({"genre " + genre,
                        mp3::id3v2(3, {mp3::text("TCON", Enc::Latin1, genre)}) + kAudio,
                        {"", "", "", "", "", name}});

    rows.push_back({"a date's year",
                    mp3::id3v2(4, {mp3::text("TDRC", Enc::Utf8, "2004-05-06")}) + kAudio,
                    {"", "", "", "2004"}});
    // A date gives only its year, while the track keeps its leading zero.
    rows.push_back({"APE year and track",
                    kAudio + mp3::ape({{"Year", "2010-01-01"}, {"Track", "05"}}),
                    {"", "", "", "2010", "05"}});
    rows.push_back({"a year not of four digits stays whole",
                    mp3::id3v2(3, {mp3::text("TYER", Enc::Latin1, "'99")}) + kAudio,
                    {"", "", "", "'99"}});
    return rows;
}

} // namespace

// Every row has some tag, so each must be reported as tagged.
TEST_CASE_FIXTURE(Files, "recordTexts") {
    for (const auto& [name, bytes, texts] : textsRows()) {
        INFO(name);
        const Record r = readRecord(write(bytes));
        REQUIRE(r.result == 1);
        CHECK(r.info.tagged == 1);
        CHECK(r.title == texts[0]);
        CHECK(r.artist == texts[1]);
        CHECK(r.album == texts[2]);
        CHECK(r.year == texts[3]);
        CHECK(r.track == texts[4]);
        CHECK(r.genre == texts[5]);
        CHECK(r.comment == texts[6]);
    }
}

// A tag with no audio after it does not count as opened, and so not as tagged either, though the
// title frame is there.
TEST_CASE_FIXTURE(Files, "recordOutcome") {
    struct Row {
        std::string name, path;
        bool opened, tagged;
    };
    const std::vector<Row> rows{
        {"tagged", write(mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")}) + kAudio), true,
         true},
        {"audio without a tag", write(kAudio), true, false},
        {"a tag and no audio", write(mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")})), false,
         false},
        {"missing", (dir.path() / "missing.mp3").string(), false, false},
        {"empty name", "", false, false},
    };
    for (const auto& [name, path, opened, tagged] : rows) {
        INFO(name);
        const Record r = readRecord(path);
        // The result is 1 exactly when the file was opened as MPEG audio.
        CHECK(r.result == int16_t(opened));
        CHECK(r.info.opened == int32_t(opened));
        CHECK(r.info.tagged == int32_t(tagged));
        // textsSet must hold on every outcome, failed reads included.
        CHECK(r.textsSet);
        CHECK(r.title == (tagged ? "T" : ""));
        // Only the file that does not exist sets a system error; an empty name fails before the
        // system is asked.
        CHECK((r.info.systemError != 0) == (name == "missing"s));
        CHECK(r.info.reserved == 0);
        // Only an opened stream reports a sample rate.
        CHECK((r.info.sampleRate != 0) == opened);
        // the file's size and time wherever the system was asked, MPEG audio or not
        const bool exists = !path.empty() && std::filesystem::exists(path);
        // A size of -1 marks a path that was never found on disk.
        CHECK(r.info.size == (exists ? int64_t(std::filesystem::file_size(path)) : -1));
        if (exists)
            CHECK(std::abs(r.info.modified - int64_t(std::time(nullptr))) < 3600);
        // freed, the texts are "" and no block is left
        CHECK(r.info.texts == nullptr);
        CHECK(*r.info.title == '\0');
    }
    // info starts unset, so the null-path call below must still fill in its texts.
    RecordInfo info;
    CHECK(vbmp3_readRecord(nullptr, &info) == int16_t(0));
    CHECK(*info.comment == '\0');
    // With no record to fill, the call returns 0 even for a good file.
    CHECK(vbmp3_readRecord(rows[0].path.c_str(), nullptr) == int16_t(0));
    CHECK(vbmp3_readRecord(rows[0].path.c_str(), &info) == int16_t(1));
    // A second free of the same record and a free of null must both return without harm.
    vbmp3_freeRecord(&info);
    vbmp3_freeRecord(&info); // freed twice is let be
    vbmp3_freeRecord(nullptr);
}

// The record reads little more than the fields do: at most one request a file more.
TEST_CASE_FIXTURE(Files, "recordRequests") {
    // A negative count means the system gives no read counts, so the test cannot measure anything.
    if (readCount("syscr:") < 0) {
        MESSAGE("skipped: no /proc/self/io to count requests");
        return;
    }
    std::vector<std::string> files;
    for (const auto& row : streamRows())
        files.push_back(row.bytes);
    for (const auto& row : textsRows())
        files.push_back(row.bytes);
    // An 800000-byte picture sits between two text frames, so the reader must get past a large
    // frame to reach the title behind it.
    files.push_back(mp3::id3v2(3, {mp3::text("TPE1", Enc::Latin1, "Before"), mp3::picture(800000),
                                   mp3::text("TIT2", Enc::Latin1, "After")}) +
                    kAudio + mp3::id3v1({.comment = "c"}));
    long long fieldsTotal = 0, recordTotal = 0;
    for (const auto& bytes : files) {
        const std::string path = write(bytes);
        ReadInfo info;
        long long before = readCount("syscr:");
        // The count of system reads taken for the fields alone is the measure the record is held
        // to.
        vbmp3_readFile(path.c_str(), 65001, &info);
        const long long fields = readCount("syscr:") - before;
        before = readCount("syscr:");
        const Record r = readRecord(path);
        const long long record = readCount("syscr:") - before;
        INFO(path);
        CHECK(r.result == 1);
        // The record may make one read call more than the fields do for the same file, and no
        // more.
        CHECK(record <= fields + 1);
        fieldsTotal += fields;
        recordTotal += record;
    }
    MESSAGE("requests for ", files.size(), " files: ", fieldsTotal, " reading the fields, ",
            recordTotal, " reading the record");
}

// Reads side by side, each of its own file or all of one: each gives what the read alone gives.
TEST_CASE_FIXTURE(Files, "recordsAtOnce") {
    struct Case {
        std::string path;
        Record expected;
    };
    std::vector<Case> cases;
    for (const auto& row : textsRows())
        cases.push_back({write(row.bytes), {}});
    for (const auto& row : streamRows())
        cases.push_back({write(row.bytes), {}});
    // Each file's expected record comes from a read made alone, before any threads start.
    for (auto& c : cases)
        c.expected = readRecord(c.path);
    auto same = [](const Record& a, const Record& b) {
        // info is compared byte by byte, so every field of it, reserved included, must match the
        // read made alone.
        return a.result == b.result && std::memcmp(&a.info, &b.info, sizeof a.info) == 0 &&
               a.title == b.title && a.artist == b.artist && a.album == b.album &&
               a.year == b.year && a.track == b.track && a.genre == b.genre &&
               a.comment == b.comment;
    };
    constexpr int kThreads = 4;
    constexpr int kReads = 100;
    for (bool oneFile : {true, false}) {
        INFO((oneFile ? "one file" : "different files"));
        std::atomic<int> wrong{0};
        // Each thread waits at the latch until all four are ready, so the reads really overlap.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < kReads; ++i) {
                    // With one file every thread reads cases[1], the long-texts row; otherwise t +
                    // i staggers the threads over all the files.
                    const Case& c = cases[oneFile ? 1 : (t + i) % cases.size()];
                    // Mismatches are counted atomically and checked only once every thread has
                    // been joined.
                    if (!same(readRecord(c.path), c.expected))
                        ++wrong;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        CHECK(wrong.load() == 0);
    }
}
