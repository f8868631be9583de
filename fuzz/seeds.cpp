// Writes the fuzzing seed corpus: small MP3 files of every kind the builder makes.
#include "mp3builder.h"

#include <string>
#include <vector>

using mp3::Enc;

// The output folder is the only argument; each seed is written as seedN.mp3, numbered in the order
// it was pushed.
int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string dir = argv[1];
    // Three audio frames, appended after most tags so that every seed also holds a stream.
    std::string audio = mp3::frames(3);
    std::vector<std::string> seeds;
    // The same eight frames in any one encoding: a title with non-ASCII text, two artists, a
    // comment described as iTunNORM, one with no description, plus album, track, genre and year.
    auto frames = [](Enc e) {
        return std::vector<mp3::Frame>{mp3::text("TIT2", e, "Title ü 日本"),
                                       mp3::text("TPE1", e, std::vector<std::string>{"A", "B"}),
                                       mp3::comment(e, "iTunNORM", "x"),
                                       mp3::comment(e, "", "Note"),
                                       mp3::text("TALB", e, "Album"),
                                       mp3::text("TRCK", e, "3/9"),
                                       mp3::text("TCON", e, "(17)"),
                                       mp3::text("TYER", e, "2001")};
    };
    // Three versions times four encodings give twelve seeds.
    for (int v : {2, 3, 4})
        for (Enc e : {Enc::Latin1, Enc::Utf16, Enc::Utf16BE, Enc::Utf8})
            seeds.push_back(mp3::id3v2(v, frames(e)) + audio);
    // One unsynchronised tag per version, padded with 20 bytes.
    for (int v : {2, 3, 4})
        seeds.push_back(mp3::id3v2(v, frames(Enc::Latin1), {.unsync = true, .padding = 20}) +
                        audio);
    {
        // Every frame is marked compressed with plainSize, and a picture is added. The first three
        // frames then gain unsync, encrypt and dataLength for the last of the three seeds.
        auto fs = frames(Enc::Utf16);
        for (auto& f : fs) {
            f.compress = true;
            f.plainSize = true;
        }
        fs.push_back(mp3::picture(200));
        seeds.push_back(mp3::id3v2(4, fs, {.extendedHeader = true, .footer = true}) + audio);
        seeds.push_back(mp3::id3v2(3, fs, {.extendedHeader = true}) + audio);
        fs[0].unsync = true;
        fs[1].encrypt = true;
        fs[2].dataLength = true;
        seeds.push_back(mp3::id3v2(4, fs) + audio);
    }
    // An empty TIT2, and a UTF-16 frame written without a BOM.
    seeds.push_back(mp3::id3v2(3, {mp3::raw("TIT2", ""), mp3::utf16NoBom("TPE1", "x")}) + audio);
    seeds.push_back(
        audio + mp3::ape({{"Title", "t"}, {"Artist", "a\0b"}, {"Cover", "bin", 2}}) +
        mp3::id3v1({.title = "\x93\xFA\x96\x7B", .comment = "c", .track = 3, .genre = 17}));
    seeds.push_back(audio + mp3::ape({{"comment", "c"}}, false));
    seeds.push_back(mp3::xingFrames(4, {.version = 2, .bitRate = 64, .sampleRate = 22050}));
    seeds.push_back(mp3::frames(2, {.layer = 1, .bitRate = 32, .sampleRate = 32000, .mono = true}));
    // what may stand before the stream, and files that are no stream at all
    std::string tag = mp3::id3v2(3, frames(Enc::Latin1));
    std::string falseSync = audio.substr(0, 4) + std::string(100, 'x');
    // Three tags in a row: a version-3 tag, an empty version-4 tag with a footer, and an empty
    // version-2 tag.
    seeds.push_back(tag + mp3::id3v2(4, {}, {.footer = true}) + mp3::id3v2(2, {}) + audio);
    // Zeros and two copies of falseSync stand between the tag and the real stream.
    seeds.push_back(tag + std::string(5000, '\0') + falseSync + falseSync + audio);
    seeds.push_back(tag + "ID3\x03\0\0\x7F\x7F\x7F\x7F" + mp3::noise(500) + audio);
    seeds.push_back(mp3::noise(2000) + audio + mp3::id3v1({.title = "t"}));
    seeds.push_back(mp3::noise(3000, 5) + mp3::frames(1, {.bitRate = 320}));
    // Audio wrapped by mp3::wave, with an extra chunk given as a string.
    seeds.push_back(mp3::wave(0x55, audio, "junk\x04\0\0\0abcd"));
    seeds.push_back(tag + mp3::wave(1, audio));
    // The extended-header flag is set without an extended header, in versions 3 and 4.
    for (int v : {3, 4})
        seeds.push_back(mp3::id3v2(v, frames(Enc::Utf8), {.extendedFlagOnly = true}) + audio);
    seeds.push_back(mp3::id3v2(3, frames(Enc::Latin1), {.unsync = true, .extendedFlagOnly = true}) +
                    audio);
    // 2.2 names in 2.3 tags, with a NUL or a blank
    for (std::string end : {std::string(1, '\0'), std::string(" ")}) {
        // Version-2.2 names padded to four bytes inside version-2.3 tags; a real TIT2 comes last.
        // Each list is written plain and unsynchronised, giving four seeds.
        std::vector<mp3::Frame> fs{
            mp3::renamed(mp3::picture(200), "PIC" + end),
            mp3::text("TT2" + end, Enc::Utf16, "Title ü 日本"),
            mp3::text("TP1" + end, Enc::Latin1, "\x93\xFA\x96\x7B"),
            mp3::renamed(mp3::comment(Enc::Latin1, "iTunNORM", "x"), "COM" + end),
            mp3::renamed(mp3::comment(Enc::Utf16, "", "Note"), "COM" + end),
            mp3::text("TAL" + end, Enc::Utf16, "Album"),
            mp3::text("TYE" + end, Enc::Latin1, "2001"),
            mp3::text("TRK" + end, Enc::Latin1, "3/9"),
            mp3::text("TCO" + end, Enc::Latin1, "(17)"),
            mp3::text("TIT2", Enc::Latin1, "Later title")};
        seeds.push_back(mp3::id3v2(3, fs) + audio);
        seeds.push_back(mp3::id3v2(3, fs, {.unsync = true, .extendedFlagOnly = true}) + audio);
    }
    // frames that hold only their extra bytes, first of the frames read
    {
        // The TIT2 frame holds no text, only the data-length indicator that dataLength adds.
        auto indicatorOnly = mp3::raw("TIT2", "");
        indicatorOnly.dataLength = true;
        seeds.push_back(mp3::id3v2(4, {indicatorOnly, mp3::text("TPE1", Enc::Latin1, "A")}) +
                        audio);
        // 2.3: compressed, the decompressed size and nothing more
        seeds.push_back(std::string("ID3\x03\0\0\0\0\0\x0ETIT2\0\0\0\x04\0\x80\0\0\0\0", 24) +
                        audio);
    }
    // Files that are no MP3 at all, still written with the .mp3 name.
    seeds.push_back(mp3::png(4000));
    seeds.push_back(mp3::mp4(4000));
    for (size_t i = 0; i < seeds.size(); ++i)
        mp3::writeFile(dir + "/seed" + std::to_string(i) + ".mp3", seeds[i]);
    return 0;
}
