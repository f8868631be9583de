// The MP3 library through its C interface, on MP3 files built in code.
#include "mp3builder.h"
#include "streamfinder.h"
#include "vbmp3.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace std::string_literals;
using mp3::Enc;

Q_DECLARE_METATYPE(std::string)

namespace {

// Text of a fixed field: up to its first NUL; everything after that must be zero.
std::string fieldText(const char* field, size_t size) {
    size_t n = strnlen(field, size);
    for (size_t i = n; i < size; ++i)
        if (field[i] != 0)
            return "<garbage after the text>";
    return std::string(field, n);
}

template <size_t N> std::string text(const char (&field)[N]) {
    return fieldText(field, N);
}

struct Read {
    bool opened = false;
    bool tagged = false;
    OpenInfo open{};
    TagInfo tag{};
};

Read readFile(const std::string& path, int codePage = 65001) {
    Read r;
    vbmp3_setCodePage(codePage);
    r.opened = vbmp3_open(path.c_str(), &r.open) != 0;
    if (r.opened)
        r.tagged = vbmp3_getTagInfo(&r.tag) != 0;
    vbmp3_close();
    vbmp3_setCodePage(65001);
    return r;
}

// Bytes read by this process so far, from the kernel's own count.
long long bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

std::string zlibCompress(const std::string& s) {
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
              static_cast<uLong>(s.size()), 9);
    out.resize(n);
    return out;
}

const std::string kAudio = mp3::frames(20);

// n frame headers, each where no frame follows it.
std::string falseSyncs(int n) {
    std::string one = mp3::frames(1).substr(0, 4) + std::string(500, 'x');
    std::string out;
    for (int i = 0; i < n; ++i)
        out += one;
    return out;
}

} // namespace

class Vbmp3Test : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int count_ = 0;

    std::string write(const std::string& bytes) {
        std::string path = dir_.filePath(QString("f%1.mp3").arg(++count_)).toStdString();
        mp3::writeFile(path, bytes);
        return path;
    }

private slots:
    void fields_data();
    void fields();
    void cp932Output_data();
    void cp932Output();
    void cutAtCharacter_data();
    void cutAtCharacter();
    void otherFields();
    void failedOpens_data();
    void failedOpens();
    void streamFound_data();
    void streamFound();
    void nonMpegReadCost();
    void unreadableFile();
    void audioProperties();
    void currentFile();
    void codePagePath();
    void pictureNotRead();
};

// Title, artist and comment after open and getTagInfo, in UTF-8.
void Vbmp3Test::fields_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("title");
    QTest::addColumn<std::string>("artist");
    QTest::addColumn<std::string>("comment");

    auto basic = [](Enc e) {
        return std::vector<mp3::Frame>{mp3::text("TIT2", e, "Title ü"),
                                       mp3::text("TPE1", e, "Artist"), mp3::comment(e, "", "Note")};
    };
    QTest::newRow("2.2") << mp3::id3v2(2, basic(Enc::Utf16)) + kAudio << "Title ü"s
                         << "Artist"s
                         << "Note"s;
    for (int v : {3, 4}) {
        for (Enc e : {Enc::Utf16, Enc::Utf16BE, Enc::Utf8}) {
            if (v == 3 && e != Enc::Utf16)
                continue;
            QTest::addRow("2.%d enc %d", v, int(e))
                << mp3::id3v2(v, basic(e)) + kAudio << "Title ü"s
                << "Artist"s
                << "Note"s;
        }
    }
    QTest::newRow("utf-16 without BOM is little-endian")
        << mp3::id3v2(3, {mp3::utf16NoBom("TIT2", "Kein BOM é")}) + kAudio << "Kein BOM é"s
        << ""s
        << ""s;
    QTest::newRow("utf-16 surrogate pair")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Utf16, "A\U0001F3B5B")}) + kAudio
        << "A\U0001F3B5B"s
        << ""s
        << ""s;
    QTest::newRow("latin-1 stays latin-1")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Mot\xF6rhead"),
                          mp3::text("TPE1", Enc::Latin1, "Pok\xE9mon"),
                          mp3::comment(Enc::Latin1, "",
                                       "\xDC"
                                       "BER")}) +
               kAudio
        << "Motörhead"s
        << "Pokémon"s
        << "ÜBER"s;
    QTest::newRow("shift-jis in a latin-1 frame")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "\x93\xFA\x96\x7B\x8C\xEA"),
                          mp3::text("TPE1", Enc::Latin1, "\xB1\xB2\xB3"),
                          mp3::comment(Enc::Latin1, "", "\x83\x65\x83\x58\x83\x67 1")}) +
               kAudio
        << "日本語"s
        << "ｱｲｳ"s
        << "テスト 1"s;
    QTest::newRow("not shift-jis: user-defined area, lone kana, cut lead byte")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "\xF0\x40 x"),
                          mp3::text("TPE1", Enc::Latin1, "a\xB1 b"),
                          mp3::comment(Enc::Latin1, "", "\x83\x41\x83")}) +
               kAudio
        << "\u00F0@ x"s
        << "a\u00B1 b"s
        << "\u0083A\u0083"s;
    QTest::newRow("several values joined, trailing NULs dropped")
        << mp3::id3v2(4, {mp3::text("TIT2", Enc::Utf8, "One\0"s),
                          mp3::text("TPE1", Enc::Utf8, std::vector<std::string>{"A", "B", "C"}),
                          mp3::text("COMM", Enc::Utf16, "")}) +
               kAudio
        << "One"s
        << "A/B/C"s
        << ""s;
    QTest::newRow("utf-16 values each with a BOM")
        << mp3::id3v2(3, {mp3::text("TPE1", Enc::Utf16, std::vector<std::string>{"Ä", "Ö"})}) +
               kAudio
        << ""s
        << "Ä/Ö"s
        << ""s;
    QTest::newRow("first of a repeated frame counts")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "First"),
                          mp3::text("TIT2", Enc::Latin1, "Second")}) +
               kAudio
        << "First"s
        << ""s
        << ""s;
    QTest::newRow("zero-size frame skipped, later frames read")
        << mp3::id3v2(3, {mp3::raw("TIT2", ""), mp3::text("TIT2", Enc::Latin1, "After"),
                          mp3::raw("TXXX", ""), mp3::text("TPE1", Enc::Latin1, "Artist")}) +
               kAudio
        << "After"s
        << "Artist"s
        << ""s;
    QTest::newRow("comment with a description ignored")
        << mp3::id3v2(3, {mp3::comment(Enc::Latin1, "iTunNORM", " 000001 00000A"),
                          mp3::comment(Enc::Utf16, "iTunPGAP", "0"),
                          mp3::comment(Enc::Utf16, "", "Real comment")}) +
               kAudio
        << ""s
        << ""s
        << "Real comment"s;
    QTest::newRow("iTunNORM only: ID3v1 comment")
        << mp3::id3v2(3, {mp3::comment(Enc::Latin1, "iTunNORM", " 000001")}) + kAudio +
               mp3::id3v1({.comment = "v1 comment"})
        << ""s
        << ""s
        << "v1 comment"s;
    QTest::newRow("field by field: ID3v2, APE, ID3v1")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "v2 title"),
                          mp3::text("TPE1", Enc::Latin1, "")}) +
               kAudio + mp3::ape({{"ARTIST", "ape artist"}, {"Title", "ape title"}}) +
               mp3::id3v1({.title = "v1 title", .artist = "v1 artist", .comment = "v1 comment"})
        << "v2 title"s
        << "ape artist"s
        << "v1 comment"s;
    QTest::newRow("APE only, no header, binary item not text")
        << kAudio + mp3::ape({{"title", "Ape ÄÖ"}, {"Artist", "bin", 2}}, false) << "Ape ÄÖ"s
        << ""s
        << ""s;
    QTest::newRow("ID3v1: NUL ends a field, trailing blanks trimmed, shift-jis")
        << kAudio +
               mp3::id3v1(
                   {.title = "Title   \0junk"s, .artist = "\x93\xFA\x96\x7B  ", .comment = "c\xE9"})
        << "Title"s
        << "日本"s
        << "cé"s;
    QTest::newRow("ID3v1: field ending in a cut lead byte")
        << kAudio + mp3::id3v1({.title = std::string(29, 'a') + "\x82"})
        << std::string(29, 'a') + "\u0082"
        << ""s
        << ""s;
    QTest::newRow("2.3 whole-tag unsynchronisation")
        << mp3::id3v2(3,
                      {mp3::text("TIT2", Enc::Latin1, "\xFF\xE0\xFF"),
                       mp3::text("TPE1", Enc::Utf16, "\u00FF\u00FF")},
                      {.unsync = true}) +
               kAudio
        << "ÿàÿ"s
        << "ÿÿ"s
        << ""s;
    QTest::newRow("2.2 whole-tag unsynchronisation")
        << mp3::id3v2(
               2, {mp3::text("TIT2", Enc::Latin1, "\xFF\xFF"), mp3::text("TPE1", Enc::Latin1, "x")},
               {.unsync = true}) +
               kAudio
        << "ÿÿ"s
        << "x"s
        << ""s;
    QTest::newRow("2.4 per-frame and whole-tag unsynchronisation")
        << mp3::id3v2(
               4, {mp3::text("TIT2", Enc::Latin1, "\xFF\xE0"), mp3::text("TPE1", Enc::Latin1, "x")},
               {.unsync = true}) +
               kAudio
        << "ÿà"s
        << "x"s
        << ""s;
    {
        auto t = mp3::text("TIT2", Enc::Latin1, "\xFF\xFF\xFF");
        t.unsync = true;
        QTest::newRow("2.4 one frame unsynchronised")
            << mp3::id3v2(4, {t, mp3::text("TPE1", Enc::Latin1, "x")}) + kAudio << "ÿÿÿ"s
            << "x"s
            << ""s;
    }
    {
        // sizes of 128 and more differ between the two readings
        std::vector<mp3::Frame> fs{mp3::raw("TXXX", std::string(300, 'x')),
                                   mp3::text("TIT2", Enc::Latin1, std::string(130, 'T')),
                                   mp3::text("TPE1", Enc::Latin1, "Plain")};
        for (auto& f : fs)
            f.plainSize = true;
        QTest::newRow("2.4 sizes written without sync-safe encoding")
            << mp3::id3v2(4, fs, {.padding = 64}) + kAudio << std::string(128, 'T') << "Plain"s
            << ""s;
        // the sync-safe reading of this size ends on a zero byte inside the text
        auto be = mp3::text("TIT2", Enc::Utf16BE, std::string(150, 'B'));
        auto after = mp3::text("TPE1", Enc::Latin1, "After");
        be.plainSize = after.plainSize = true;
        QTest::newRow("2.4 plain size whose sync-safe reading ends on a zero")
            << mp3::id3v2(4, {be, after}) + kAudio << std::string(128, 'B') << "After"s
            << ""s;
        fs[0].plainSize = fs[1].plainSize = fs[2].plainSize = false;
        QTest::newRow("2.4 sync-safe sizes of 128 and more")
            << mp3::id3v2(4, fs) + kAudio << std::string(128, 'T') << "Plain"s
            << ""s;
    }
    {
        auto t = mp3::text("TIT2", Enc::Utf8, "Compressed ✓");
        t.compress = true;
        auto c = mp3::comment(Enc::Latin1, "", "zipped");
        c.compress = true;
        QTest::newRow("2.3 compressed frames") << mp3::id3v2(3, {t, c}) + kAudio << "Compressed ✓"s
                                               << ""s
                                               << "zipped"s;
        QTest::newRow("2.4 compressed frames") << mp3::id3v2(4, {t, c}) + kAudio << "Compressed ✓"s
                                               << ""s
                                               << "zipped"s;
        // a real deflate stream, and a decompressed size the frame states
        std::string body = "\x03"s + std::string(500, 'z');
        std::string frame = "TIT2"s + std::string("\0\0\0", 3) +
                            char(4 + zlibCompress(body).size()) + "\0\x80"s + "\0\0\x01\xF5"s +
                            zlibCompress(body);
        QTest::newRow("2.3 zlib frame")
            << "ID3\x03\0\0\0\0\0"s + char(frame.size()) + frame + kAudio << std::string(128, 'z')
            << ""s
            << ""s;
    }
    {
        auto e = mp3::text("TIT2", Enc::Latin1, "secret");
        e.encrypt = true;
        QTest::newRow("encrypted frame skipped")
            << mp3::id3v2(3, {e}) + kAudio + mp3::id3v1({.title = "v1"}) << "v1"s
            << ""s
            << ""s;
    }
    {
        // broken sizes stop the reading of that tag; the lower tags still count
        std::string v1 = mp3::id3v1({.title = "v1 title", .artist = "v1 artist"});
        std::string apeTag = mp3::ape({{"Artist", "ape artist"}});
        std::string hugeApe = apeTag;
        hugeApe[hugeApe.size() - 20] = '\x7F'; // tag size in the footer
        std::string longItem = apeTag;
        longItem[32] = '\x70'; // first item's value size
        QTest::newRow("frame larger than its tag")
            << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "v2")}).replace(17, 1, "\x7F") +
                   kAudio + v1
            << "v1 title"s
            << "v1 artist"s
            << ""s;
        QTest::newRow("APE tag larger than the file") << kAudio + hugeApe + v1 << "v1 title"s
                                                      << "v1 artist"s
                                                      << ""s;
        QTest::newRow("APE item larger than its tag") << kAudio + longItem + v1 << "v1 title"s
                                                      << "v1 artist"s
                                                      << ""s;
        // flags byte 0x80: compressed, after a 4-byte size
        QTest::newRow("compressed frame that does not inflate")
            << mp3::id3v2(3, {mp3::raw("TIT2", "\0\0\0\x10\x03not zlib data"s),
                              mp3::text("TPE1", Enc::Latin1, "A")})
                       .replace(19, 1, "\x80") +
                   kAudio + v1
            << "v1 title"s
            << "A"s
            << ""s;
    }
    QTest::newRow("extended header 2.3")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Ext")}, {.extendedHeader = true}) + kAudio
        << "Ext"s
        << ""s
        << ""s;
    QTest::newRow("extended header and footer 2.4")
        << mp3::id3v2(4, {mp3::text("TIT2", Enc::Latin1, "Ext")},
                      {.extendedHeader = true, .footer = true}) +
               kAudio
        << "Ext"s
        << ""s
        << ""s;
    for (int v : {3, 4}) {
        QTest::addRow("2.%d extended-header flag without the header", v)
            << mp3::id3v2(
                   v,
                   {mp3::text("TIT2", Enc::Latin1, "No ext"), mp3::text("TPE1", Enc::Latin1, "A")},
                   {.extendedFlagOnly = true}) +
                   kAudio
            << "No ext"s
            << "A"s
            << ""s;
    }
    QTest::newRow("2.3 extended-header flag without the header, unsynchronised")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "\xFF\xE0")},
                      {.unsync = true, .extendedFlagOnly = true}) +
               kAudio
        << "ÿà"s
        << ""s
        << ""s;
    QTest::newRow("stacked tags: fields from the first only")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "First")}) +
               mp3::id3v2(4, {mp3::text("TIT2", Enc::Latin1, "Second"),
                              mp3::text("TPE1", Enc::Latin1, "Second artist")}) +
               kAudio + mp3::id3v1({.artist = "v1 artist"})
        << "First"s
        << "v1 artist"s
        << ""s;
    QTest::newRow("zero padding between tag and audio")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Pad")}) + std::string(1500, '\0') + kAudio
        << "Pad"s
        << ""s
        << ""s;
    QTest::newRow("garbage picture before the text frames")
        << mp3::id3v2(3, {mp3::picture(300000, 0xFF), mp3::text("TIT2", Enc::Latin1, "After pic"),
                          mp3::text("TPE1", Enc::Latin1, "A")}) +
               kAudio
        << "After pic"s
        << "A"s
        << ""s;
    QTest::newRow("garbage picture in an unsynchronised tag")
        << mp3::id3v2(3, {mp3::picture(100000, 0xFF), mp3::text("TIT2", Enc::Latin1, "After pic")},
                      {.unsync = true}) +
               kAudio
        << "After pic"s
        << ""s
        << ""s;
}

void Vbmp3Test::fields() {
    QFETCH(std::string, bytes);
    QFETCH(std::string, title);
    QFETCH(std::string, artist);
    QFETCH(std::string, comment);
    Read r = readFile(write(bytes));
    QVERIFY(r.opened);
    QVERIFY(r.tagged);
    QCOMPARE(text(r.open.title), title);
    QCOMPARE(text(r.open.openText2), artist);
    QCOMPARE(text(r.tag.tagText1), title);
    QCOMPARE(text(r.tag.artist), artist);
    QCOMPARE(text(r.tag.comment), comment);
}

void Vbmp3Test::cp932Output_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("title");
    QTest::addColumn<std::string>("artist");

    QTest::newRow("unicode frames") << mp3::id3v2(4, {mp3::text("TIT2", Enc::Utf8, "日本語ｱ"),
                                                      mp3::text("TPE1", Enc::Utf16, "テスト")}) +
                                           kAudio
                                    << "\x93\xFA\x96\x7B\x8C\xEA\xB1"s
                                    << "\x83\x65\x83\x58\x83\x67"s;
    QTest::newRow("shift-jis ID3v1 comes back as it was")
        << kAudio + mp3::id3v1({.title = "\x93\xFA\x96\x7B", .artist = "\xB1\xB2"})
        << "\x93\xFA\x96\x7B"s
        << "\xB1\xB2"s;
    QTest::newRow("what CP932 cannot hold becomes ?")
        << mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "Mot\xF6rhead"),
                          mp3::text("TPE1", Enc::Utf16, "A\U0001F3B5B")}) +
               kAudio
        << "Mot?rhead"s
        << "A?B"s;
}

void Vbmp3Test::cp932Output() {
    QFETCH(std::string, bytes);
    QFETCH(std::string, title);
    QFETCH(std::string, artist);
    Read r = readFile(write(bytes), 932);
    QVERIFY(r.opened);
    QVERIFY(r.tagged);
    QCOMPARE(text(r.open.title), title);
    QCOMPARE(text(r.tag.tagText1), title);
    QCOMPARE(text(r.tag.artist), artist);
}

// 128-byte fields are cut before a character that does not fit whole.
void Vbmp3Test::cutAtCharacter_data() {
    QTest::addColumn<std::string>("title");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<std::string>("expected");

    std::string kanji;
    for (int i = 0; i < 70; ++i)
        kanji += "日";
    std::string sjis;
    for (int i = 0; i < 64; ++i)
        sjis += "\x93\xFA";
    QTest::newRow("utf-8 3-byte") << kanji << 65001 << kanji.substr(0, 126);
    QTest::newRow("utf-8 2-byte") << std::string(127, 'a') + "é" << 65001 << std::string(127, 'a');
    QTest::newRow("utf-8 exact") << std::string(126, 'a') + "é" << 65001
                                 << std::string(126, 'a') + "é";
    QTest::newRow("cp932 exact") << kanji << 932 << sjis;
    QTest::newRow("cp932 double-byte") << "a" + kanji << 932 << "a" + sjis.substr(0, 126);
}

void Vbmp3Test::cutAtCharacter() {
    QFETCH(std::string, title);
    QFETCH(int, codePage);
    QFETCH(std::string, expected);
    Read r =
        readFile(write(mp3::id3v2(3, {mp3::text("TIT2", Enc::Utf16, title)}) + kAudio), codePage);
    QVERIFY(r.tagged);
    QCOMPARE(text(r.open.title), expected);
    QCOMPARE(text(r.tag.tagText1), expected);
}

void Vbmp3Test::otherFields() {
    Read r = readFile(write(mp3::id3v2(4, {mp3::text("TALB", Enc::Utf8, "Album"),
                                           mp3::text("TDRC", Enc::Utf8, "2004-05-06"),
                                           mp3::text("TRCK", Enc::Utf8, "3/12"),
                                           mp3::text("TCON", Enc::Latin1, "(17)")}) +
                            kAudio));
    QVERIFY(r.tagged);
    QCOMPARE(text(r.tag.tagText3), "Album"s);
    QCOMPARE(text(r.tag.tagText4), "2004"s);
    QCOMPARE(r.tag.tagNumber6, 3);
    QCOMPARE(text(r.tag.tagText7), "Rock"s);

    r = readFile(
        write(kAudio + mp3::id3v1({.album = "v1 album", .year = "1999", .track = 7, .genre = 8})));
    QVERIFY(r.tagged);
    QCOMPARE(text(r.tag.tagText3), "v1 album"s);
    QCOMPARE(text(r.tag.tagText4), "1999"s);
    QCOMPARE(r.tag.tagNumber6, 7);
    QCOMPARE(text(r.tag.tagText7), "Jazz"s);
}

void Vbmp3Test::failedOpens_data() {
    QTest::addColumn<std::string>("bytes");
    std::string tag = mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")});
    QTest::newRow("empty") << ""s;
    QTest::newRow("text") << "Hello, this is a plain text file and not audio at all.\n"s;
    QTest::newRow("tag only") << tag;
    QTest::newRow("tag cut off") << tag.substr(0, tag.size() - 3);
    QTest::newRow("tag then text") << tag + "Not audio, just some text after a tag."s;
    QTest::newRow("first frame cut off") << tag + kAudio.substr(0, 300);
    QTest::newRow("second frame cut off") << tag + kAudio.substr(0, 420);
    QTest::newRow("one frame header then junk")
        << tag + kAudio.substr(0, 417) + std::string(500, 'x');
    QTest::newRow("next header of another stream, cut off")
        << tag + kAudio.substr(0, 417) + mp3::frames(1, {.sampleRate = 48000}).substr(0, 300);
    QTest::newRow("ID3v1 only") << mp3::id3v1({.title = "T"});
    QTest::newRow("garbage with a sync word") << "\xFF\xFB\x90\x00"s + std::string(1000, '\x55');
    // a single frame stands for a stream only where the audio starts
    QTest::newRow("single frame after noise")
        << mp3::noise(1000, 9) + mp3::frames(1, {.bitRate = 320}) + mp3::id3v1({});
    QTest::newRow("two frames inside noise")
        << mp3::noise(1000, 9) + mp3::frames(2) + mp3::noise(1000, 4);
    QTest::newRow("stacked tags only") << tag + tag + mp3::id3v1({.title = "T"});
    // a PCM WAVE is refused even when its samples would read as frames
    QTest::newRow("PCM WAVE") << mp3::wave(1, kAudio);
    QTest::newRow("noise") << mp3::noise(300000);
    QTest::newRow("PNG") << mp3::png(300000);
    QTest::newRow("MP4") << tag + mp3::mp4(300000);
    QTest::newRow("stream past the scan window")
        << tag + std::string(vbmp3::StreamFinder::kWindow, '\0') + kAudio;
    QTest::newRow("stream after too many false syncs")
        << tag + falseSyncs(vbmp3::StreamFinder::kMaxFalseSyncs) + kAudio;
}

void Vbmp3Test::failedOpens() {
    QFETCH(std::string, bytes);
    OpenInfo info;
    std::memset(&info, 0x55, sizeof info);
    QCOMPARE(vbmp3_open(write(bytes).c_str(), &info), int16_t(0));
    TagInfo tag;
    QCOMPARE(vbmp3_getTagInfo(&tag), int16_t(0));
    vbmp3_close();
}

// Files other readers open: the stream is found past what stands before it, and its
// properties are those of the real stream.
void Vbmp3Test::streamFound_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("seconds");

    const mp3::Format low{.version = 2, .bitRate = 64, .sampleRate = 22050, .mono = true};
    const std::string audio = mp3::frames(200, low); // 200 * 208 bytes, 5.2 s
    const std::string tag = mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "T")});
    QTest::newRow("stacked tags") << tag + mp3::id3v2(4, {}, {.footer = true}) +
                                         mp3::id3v2(2, {}, {.padding = 100}) + audio
                                  << 64 << 22050 << 5;
    QTest::newRow("padding longer than 4 KB")
        << tag + std::string(5000, '\0') + audio << 64 << 22050 << 5;
    QTest::newRow("remains of a broken tag")
        << tag + "ID3\x03\0\0\x7F\x7F\x7F\x7F"s + mp3::noise(700) + audio << 64 << 22050 << 5;
    QTest::newRow("noise after the tag") << tag + mp3::noise(20000) + audio << 64 << 22050 << 5;
    QTest::newRow("false syncs after the tag") << tag + falseSyncs(3) + audio << 64 << 22050 << 5;
    QTest::newRow("stream after as many false syncs as are passed")
        << tag + falseSyncs(vbmp3::StreamFinder::kMaxFalseSyncs - 1) + audio << 64 << 22050 << 5;
    QTest::newRow("noise at the start, no tag")
        << mp3::noise(3000, 5) + audio + mp3::id3v1({.title = "v1"}) << 64 << 22050 << 5;
    QTest::newRow("first frame of another stream")
        << tag + kAudio.substr(0, 417) + mp3::frames(3, {.sampleRate = 48000}) << 128 << 48000 << 0;
    // the scan reads 64 KB at a time, the last 2 KB again with the next
    for (size_t gap : {65536 - 2048 - 1, 65536 - 2048 + 1, 65536 + 1000})
        QTest::addRow("stream after %zu bytes of noise", gap)
            << tag + mp3::noise(gap, 3) + audio << 64 << 22050 << 5;
    QTest::newRow("two frames after noise")
        << mp3::noise(1000, 9) + mp3::frames(2, {.bitRate = 320}) + mp3::id3v1({}) << 320 << 44100
        << 0;
    // duration from the data chunk, not the chunks after it
    QTest::newRow("RIFF/WAVE of MPEG Layer III")
        << mp3::wave(0x55, audio, "junk\x10\x27\0\0"s + std::string(10000, '\0')) << 64 << 22050
        << 5;
    QTest::newRow("RIFF/WAVE after an ID3v2 tag, odd data size")
        << tag + mp3::wave(0x55, audio + "x") << 64 << 22050 << 5;
}

void Vbmp3Test::streamFound() {
    QFETCH(std::string, bytes);
    QFETCH(int, bitRate);
    QFETCH(int, sampleRate);
    QFETCH(int, seconds);
    Read r = readFile(write(bytes));
    QVERIFY(r.opened);
    QCOMPARE(r.open.openNumber3, bitRate);
    QCOMPARE(r.open.openNumber4, sampleRate);
    QCOMPARE(r.open.openNumber6, seconds);
}

// A large file that is not MPEG audio costs the scan window, not the whole file.
void Vbmp3Test::nonMpegReadCost() {
    std::string path = write(mp3::noise(4 << 20, 13));
    long long before = bytesRead();
    if (before < 0)
        QSKIP("no /proc/self/io to count bytes read");
    QCOMPARE(vbmp3_open(path.c_str(), nullptr), int16_t(0));
    long long read = bytesRead() - before;
    QVERIFY2(read <= (1 << 20) + 8192, qPrintable(QString("%1 bytes read").arg(read)));
}

void Vbmp3Test::unreadableFile() {
    QCOMPARE(vbmp3_open((dir_.path().toStdString() + "/missing.mp3").c_str(), nullptr), int16_t(0));
    QCOMPARE(vbmp3_open(dir_.path().toStdString().c_str(), nullptr), int16_t(0));
    if (geteuid() == 0)
        QSKIP("running as root: a file without read permission can still be read");
    std::string path = write(kAudio);
    QCOMPARE(chmod(path.c_str(), 0), 0);
    QCOMPARE(vbmp3_open(path.c_str(), nullptr), int16_t(0));
}

void Vbmp3Test::audioProperties() {
    Read r = readFile(write(mp3::frames(100)));
    QVERIFY(r.opened);
    QVERIFY(!r.tagged); // no tag at all
    QCOMPARE(text(r.open.title), ""s);
    QCOMPARE(r.open.openNumber3, 128);
    QCOMPARE(r.open.openNumber4, 44100);
    QCOMPARE(r.open.openNumber5, 2);
    QCOMPARE(r.open.openNumber6, 2); // 100 * 1152 / 44100 = 2.6 s

    r = readFile(write(
        mp3::id3v2(3, {}) +
        mp3::xingFrames(2000, {.version = 2, .bitRate = 64, .sampleRate = 22050, .mono = true})));
    QVERIFY(r.opened);
    QVERIFY(r.tagged); // an empty ID3v2 tag is a tag
    QCOMPARE(r.open.openNumber3, 64);
    QCOMPARE(r.open.openNumber4, 22050);
    QCOMPARE(r.open.openNumber5, 1);
    QCOMPARE(r.open.openNumber6, 52); // 2000 * 576 / 22050 = 52.2 s

    // a single frame that ends exactly where the audio ends
    r = readFile(
        write(mp3::frames(1, {.layer = 2, .bitRate = 192, .sampleRate = 48000}) + mp3::id3v1({})));
    QVERIFY(r.opened);
    QCOMPARE(r.open.openNumber3, 192);
}

void Vbmp3Test::currentFile() {
    TagInfo tag;
    vbmp3_close();
    QCOMPARE(vbmp3_getTagInfo(&tag), int16_t(0)); // nothing open
    std::string tagged = write(mp3::id3v2(3, {mp3::text("TIT2", Enc::Latin1, "One")}) + kAudio);
    std::string plain = write(kAudio);
    QVERIFY(vbmp3_open(tagged.c_str(), nullptr));
    QVERIFY(vbmp3_getTagInfo(&tag));
    QVERIFY(vbmp3_open(plain.c_str(), nullptr)); // replaces the current file
    QCOMPARE(vbmp3_getTagInfo(&tag), int16_t(0));
    QVERIFY(vbmp3_open(tagged.c_str(), nullptr));
    QVERIFY(!vbmp3_open(write("junk").c_str(), nullptr)); // a failed open leaves nothing current
    QCOMPARE(vbmp3_getTagInfo(&tag), int16_t(0));
    QVERIFY(vbmp3_open(tagged.c_str(), nullptr));
    vbmp3_close();
    QCOMPARE(vbmp3_getTagInfo(&tag), int16_t(0));
}

void Vbmp3Test::codePagePath() {
    QCOMPARE(vbmp3_setCodePage(1252), int16_t(0));
    std::string name = dir_.path().toStdString() + "/日本.mp3";
    mp3::writeFile(name, kAudio);
    std::string cp932Name = dir_.path().toStdString() + "/\x93\xFA\x96\x7B.mp3";
    QVERIFY(vbmp3_setCodePage(932));
    QVERIFY(vbmp3_open(cp932Name.c_str(), nullptr));
    QVERIFY(vbmp3_setCodePage(65001));
    QVERIFY(vbmp3_open(name.c_str(), nullptr));
    vbmp3_close();
}

// Only the frames we need are read: a large picture is passed by its size.
void Vbmp3Test::pictureNotRead() {
    std::string path =
        write(mp3::id3v2(3, {mp3::text("TPE1", Enc::Latin1, "Before"), mp3::picture(800000, 0xFF),
                             mp3::text("TIT2", Enc::Latin1, "After")}) +
              kAudio + mp3::id3v1({.comment = "c"}));
    long long before = bytesRead();
    if (before < 0)
        QSKIP("no /proc/self/io to count bytes read");
    Read r = readFile(path);
    long long read = bytesRead() - before;
    QVERIFY(r.tagged);
    QCOMPARE(text(r.tag.tagText1), "After"s);
    QCOMPARE(text(r.tag.artist), "Before"s);
    QVERIFY2(read < 64 * 1024, qPrintable(QString("%1 bytes read").arg(read)));
}

QTEST_GUILESS_MAIN(Vbmp3Test)
#include "tst_vbmp3.moc"
