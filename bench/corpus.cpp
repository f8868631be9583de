/*
 * Generates a reproducible tree of synthetic MP3 files and other files for the benchmark, and
 * records their counts in a hidden summary file. generate drives a Writer that owns the single
 * seeded Random; every draw comes from it in a fixed order, so the same options give the same
 * tree, and adding or moving a draw changes everything after it. For each song, pickKind chooses a
 * tag layout, build assembles head and tail bytes with the mp3 helpers, and Writer writes them
 * either plainly or as a sparse 4 MB file while updating the Summary. readSummary parses back what
 * writeSummary wrote.
 */
#include "corpus.h"

#include "mp3builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

namespace corpus {
namespace {

namespace fs = std::filesystem;

// The leading dot hides the file from listings.
constexpr const char* SummaryFile = ".tunerake-corpus"; // hidden: no list shows it
// The size on disk of every MPEG file in big mode; most of it is a hole.
constexpr off_t BigSize = 4 * 1024 * 1024;

// splitmix64: the same sequence on every platform and library, unlike std::distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Each call advances the state by a fixed constant, so the nth value depends only on the seed
    // and n.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must be positive; zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both bounds are included. For example, between(6, 16) is 6 + below(11), which gives 6 to 16.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    template <typename T, size_t N> const T& pick(const std::array<T, N>& items) {
        return items[static_cast<size_t>(below(static_cast<int>(N)))];
    }

private:
    uint64_t state_;
};

constexpr std::array<const char*, 16> FirstNames{
    "Anna", "Ben",   "Clara", "David", "Elena", "Felix", "Grace", "Hugo",
    "Iris", "Jonas", "Kaito", "Lena",  "Marco", "Nora",  "Oscar", "Paula"};
constexpr std::array<const char*, 16> LastNames{
    "Berg",  "Costa", "Dubois", "Eriksen", "Fischer", "Garcia", "Hansen", "Ivanova",
    "Jones", "Kim",   "Larsen", "Moreau",  "Novak",   "Okafor", "Petrov", "Quinn"};
constexpr std::array<const char*, 8> Bands{"The Night Owls", "Blue Harbour",  "Motörhead Tribute",
                                           "Pokémon Band",   "Über Alles",    "Neon Rivers",
                                           "Static Bloom",   "Paper Lanterns"};
// UTF-8 names for the Japanese part of the collection.
constexpr std::array<const char*, 6> JapaneseArtists{"山田太郎",   "すずき花子", "青い海",
                                                     "東京スカパ", "ﾋｶﾘ",        "星野みなみ"};
constexpr std::array<const char*, 16> Words{
    "Morning", "Rain",  "Silver", "Highway", "Echo",   "Garden", "Shadow", "River",
    "Fire",    "Glass", "Winter", "Dream",   "Signal", "Harbor", "Velvet", "Stone"};

// Shift-JIS bytes (code page 932), as Japanese taggers write them into 8-bit fields.
constexpr std::array<const char*, 7> ShiftJisTitles{
    "\x96\xE9\x96\xBE\x82\xAF\x82\xCC\x89\xCC",  // 夜明けの歌
    "\x82\xB3\x82\xAD\x82\xE7",                  // さくら
    "\x93\x8C\x8B\x9E\x82\xCC\x8B\xF3",          // 東京の空
    "\x90\xC2\x82\xA2\x8A\x43",                  // 青い海
    "\x90\xAF\x8D\x7E\x82\xE9\x96\xE9",          // 星降る夜
    "\xCB\xB6\xD8",                              // ﾋｶﾘ
    "\x83\x89\x83\x43\x83\x75\x89\xB9\x8C\xB9"}; // ライブ音源
constexpr std::array<const char*, 2> ShiftJisArtists{
    "\x8E\x52\x93\x63\x91\xBE\x98\x59",                                     // 山田太郎
    "\x82\xB7\x82\xB8\x82\xAB\x89\xD4\x8E\x71"};                            // すずき花子
constexpr const char* ShiftJisComment = "\x83\x52\x83\x81\x83\x93\x83\x67"; // コメント

// ISO-8859-1 bytes of "Motörhead" and "Pokémon".
constexpr std::array<const char*, 2> LatinArtists{"Mot\xF6rhead", "Pok\xE9mon"};

// The fixed value of the iTunNORM comment that several kinds write.
constexpr const char* ITunNorm = " 000002A4 00000292 00001C3E 00001B8A 0000B5C1 0000B5C1 "
                                 "00007FFF 00007FFF 00018A5A 00019BA6";

enum class Kind {
    V23Utf16,
    V24Utf8,
    V23Picture,
    V22,
    V1Only,
    V1ShiftJis,
    V23ShiftJis,
    Ape,
    V23Latin1,
    Tagless,
    NotMpeg
};

// Shares out of 100, in the order of Kind.
constexpr std::array<int, 11> KindShares{25, 18, 10, 5, 10, 5, 5, 5, 10, 5, 2};

// Subtracts the shares until r falls inside one. For example, r = 50 skips 25 and then 18, leaving
// 7 < 10, so the result is V23Picture. The shares add up to 100, so the last return is reached
// only if they stop doing so.
Kind pickKind(Random& rng) {
    int r = rng.below(100);
    for (size_t i = 0; i < KindShares.size(); ++i) {
        if (r < KindShares[i])
            return static_cast<Kind>(i);
        r -= KindShares[i];
    }
    return Kind::V23Utf16;
}

struct Song {
    std::string title;   // UTF-8
    std::string artist;  // UTF-8
    std::string album;   // UTF-8
    std::string comment; // UTF-8
    int track = 0;
};

// The parts of one file: the tag and audio at its head, APEv2 and ID3v1 at its tail.
struct Parts {
    std::string head;
    std::string tail;
    bool mpeg = true;
};

// Cuts bytes, not letters. The callers pass ASCII, so nothing is split.
std::string cut(std::string s, size_t n) {
    if (s.size() > n)
        s.resize(n);
    return s;
}

// Only ASCII survives unchanged in an 8-bit tag; other letters become '?' as a tagger would.
std::string ascii(const std::string& s) {
    // Lead bytes, those not of the form 10xxxxxx, become '?' and continuation bytes are dropped,
    // so each multi-byte letter gives one '?'. For example, "Motörhead" becomes "Mot?rhead".
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80)
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)
            out += '?';
    }
    return out;
}

// Audio frames of 417 bytes: about 110 KB, as a short track at a low rate is.
constexpr int CoverCorpusFrames = 264;

// Assembles the bytes of one file for a kind. Tags that belong at the front go into head, APEv2
// and ID3v1 go into tail, and audio frames are appended last. The NotMpeg kind returns early with
// no audio and mpeg set to false.
Parts build(Kind kind, const Song& s, Random& rng, const Options& options) {
    using namespace mp3;
    const bool big = options.big;
    Parts p;
    // Big mode uses 24 frames on each side of the hole; cover mode uses 244 to 284 frames;
    // otherwise 6 to 16.
    const int audioFrames = big              ? 24
                            : options.covers ? CoverCorpusFrames + rng.between(-20, 20)
                                             : rng.between(6, 16);
    // Rippers put the picture first or last among the frames; both occur.
    const auto id3v2 = [&](int version, std::vector<Frame> frames, const TagOptions& o = {}) {
        // This lambda shadows mp3::id3v2, so the call below must stay qualified or it would
        // recurse. In cover mode it draws a 30 to 500 KB picture and a position, two more draws
        // than the plain corpus uses.
        if (options.covers) {
            const Frame cover = picture(size_t(rng.between(30, 500)) * 1024, 0xA5);
            frames.insert(rng.below(2) == 0 ? frames.begin() : frames.end(), cover);
        }
        return mp3::id3v2(version, frames, o);
    };
    const std::string track = std::to_string(s.track);
    // ID3v1 fields hold 30 bytes. The comment gets 28 because a track number takes its last two.
    V1 v1{.title = cut(ascii(s.title), 30),
          .artist = cut(ascii(s.artist), 30),
          .album = cut(ascii(s.album), 30),
          .year = "2004",
          .comment = cut(ascii(s.comment), 28),
          .track = s.track,
          .genre = 13};
    switch (kind) {
    case Kind::V23Utf16:
        p.head =
            id3v2(3,
                  {text("TIT2", Enc::Utf16, s.title), text("TPE1", Enc::Utf16, s.artist),
                   text("TALB", Enc::Utf16, s.album), text("TRCK", Enc::Latin1, track),
                   comment(Enc::Utf16, "iTunNORM", ITunNorm), comment(Enc::Utf16, "", s.comment)},
                  {.padding = 2048});
        break;
    case Kind::V24Utf8:
        p.head = id3v2(4,
                       {text("TIT2", Enc::Utf8, s.title), text("TPE1", Enc::Utf8, s.artist),
                        text("TALB", Enc::Utf8, s.album), text("TDRC", Enc::Utf8, "2011"),
                        comment(Enc::Utf8, "", s.comment)},
                       {.padding = 512});
        break;
    case Kind::V23Picture:
        p.head =
            id3v2(3,
                  {text("TIT2", Enc::Utf16, s.title), text("TPE1", Enc::Utf16, s.artist),
                   text("TALB", Enc::Utf16, s.album), picture(30 * 1024, 0xA5),
                   comment(Enc::Utf16, "iTunNORM", ITunNorm), comment(Enc::Utf16, "", s.comment)},
                  {.padding = 1024});
        break;
    case Kind::V22:
        p.head = id3v2(2, {text("TIT2", Enc::Latin1, ascii(s.title)),
                           text("TPE1", Enc::Latin1, ascii(s.artist)),
                           comment(Enc::Latin1, "iTunNORM", ITunNorm),
                           comment(Enc::Latin1, "", ascii(s.comment))});
        break;
    case Kind::V1Only:
        p.tail = id3v1(v1);
        break;
    case Kind::V1ShiftJis:
        // These Shift-JIS kinds replace the ASCII fields with raw bytes, as 8-bit taggers store
        // them.
        v1.title = rng.pick(ShiftJisTitles);
        v1.artist = rng.pick(ShiftJisArtists);
        v1.comment = ShiftJisComment;
        p.tail = id3v1(v1);
        break;
    case Kind::V23ShiftJis:
        p.head = id3v2(3, {text("TIT2", Enc::Latin1, rng.pick(ShiftJisTitles)),
                           text("TPE1", Enc::Latin1, rng.pick(ShiftJisArtists)),
                           comment(Enc::Latin1, "", ShiftJisComment, "jpn")});
        p.tail = id3v1(v1);
        break;
    case Kind::Ape:
        p.tail = ape({{"Title", s.title},
                      {"Artist", s.artist},
                      {"Album", s.album},
                      {"Comment", s.comment}}) +
                 id3v1(v1);
        break;
    case Kind::V23Latin1: {
        const std::string artist = rng.pick(LatinArtists);
        p.head =
            id3v2(3, {text("TIT2", Enc::Latin1, ascii(s.title)), text("TPE1", Enc::Latin1, artist),
                      comment(Enc::Latin1, "", ascii(s.comment))});
        // The Latin-1 bytes go into ID3v1 unchanged; both names fit in 30 bytes.
        v1.artist = artist;
        p.tail = id3v1(v1);
        break;
    }
    case Kind::Tagless:
        break;
    case Kind::NotMpeg:
        p.mpeg = false;
        // Not MPEG: no audio is added, and song writes this file plainly and leaves it out of
        // rows.
        p.head =
            "#EXTM3U\nnot audio, only named like it\n" + std::string(rng.between(10, 2000), 'x');
        return p;
    }
    const std::string audio = frames(audioFrames);
    // Outside big mode, the audio follows the head, and the tail lands after it when song
    // concatenates them.
    if (big) {
        // Audio on both sides of the hole, so the file is MPEG audio at the head and the tail.
        p.head += audio;
        p.tail = audio + p.tail;
    } else {
        p.head += audio;
    }
    return p;
}

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    // The message uses errno as it stands at this call.
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Writes the head at the start and the tail at the end of a 4 MB file with a hole between.
void writeSparse(const std::string& path, const Parts& parts) {
    // Extends the file with ftruncate, which leaves a hole, then places the tail so that it ends
    // exactly at BigSize. The head and tail together must fit in BigSize, or the tail overwrites
    // the end of the head.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot create", path);
    const auto put = [&](const std::string& bytes, off_t at) {
        if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
            ::close(fd);
            fail("cannot write", path);
        }
    };
    put(parts.head, 0);
    if (::ftruncate(fd, BigSize) != 0) {
        ::close(fd);
        fail("cannot extend", path);
    }
    put(parts.tail, BigSize - static_cast<off_t>(parts.tail.size()));
    ::close(fd);
}

// Writes files under the root and keeps the Summary counts in step with every file and folder it
// writes.
class Writer {
public:
    Writer(fs::path root, const Options& options)
        : root_(std::move(root)), options_(options), rng_(options.seed) {
        summary_.seed = options.seed;
        summary_.big = options.big;
        summary_.covers = options.covers;
        summary_.nested = options.nested;
    }

    Random& rng() { return rng_; }
    Summary& summary() { return summary_; }

    void folder(const fs::path& relative) {
        fs::create_directories(root_ / relative);
        ++summary_.folders;
    }

    // One .mp3 file; returns its name as written (the extension's case varies).
    std::string song(const fs::path& folder, const std::string& stem, const Song& s) {
        const Kind kind = pickKind(rng_);
        // One name in twenty gets an upper-case extension. This draw comes before build's draws,
        // so the order matters for reproducibility.
        const std::string name = stem + (rng_.below(20) == 0 ? ".MP3" : ".mp3");
        const Parts parts = build(kind, s, rng_, options_);
        const std::string path = (root_ / folder / name).string();
        // Only MPEG files become sparse. bytes counts their logical size, not the blocks used.
        if (options_.big && parts.mpeg) {
            writeSparse(path, parts);
            summary_.bytes += BigSize;
        } else {
            mp3::writeFile(path, parts.head + parts.tail);
            summary_.bytes += parts.head.size() + parts.tail.size();
        }
        ++summary_.files;
        if (parts.mpeg)
            ++summary_.rows;
        return name;
    }

    void other(const fs::path& relative, const std::string& bytes) {
        mp3::writeFile((root_ / relative).string(), bytes);
        ++summary_.otherFiles;
    }

    void cover(const fs::path& folder) {
        // A JPEG start marker and filler: only its name and size matter to the search.
        std::string bytes = "\xFF\xD8\xFF\xE0";
        bytes += std::string(static_cast<size_t>(rng_.between(2000, 12000)), '\x5A');
        bytes += "\xFF\xD9";
        other(folder / "cover.jpg", bytes);
    }

    // Lists the names as song returned them, so each entry keeps its extension's case.
    void playlist(const fs::path& folder, const std::vector<std::string>& names) {
        std::string text = "#EXTM3U\n";
        for (const std::string& n : names)
            text += n + "\n";
        other(folder / "playlist.m3u", text);
    }

private:
    fs::path root_;
    Options options_;
    Random rng_;
    Summary summary_;
};

std::string twoDigits(int n) {
    char buf[16];
    // For example, 3 gives "03", and 123 stays "123".
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string titleOf(Random& rng) {
    // One title in ten is Japanese; the others are one to three words.
    if (rng.below(10) == 0)
        return rng.pick(JapaneseArtists) + std::string("の歌");
    std::string t = rng.pick(Words);
    const int words = rng.between(0, 2);
    for (int i = 0; i < words; ++i)
        t += std::string(" ") + rng.pick(Words);
    return t;
}

std::string commentOf(Random& rng) {
    // Out of ten draws: one gives a quoted comment, two give "Ripped from CD", one gives Japanese,
    // and six give an empty comment.
    switch (rng.below(10)) {
    case 0:
        return "Live, \"unplugged\" 1999"; // needs quoting in the report
    case 1:
    case 2:
        return "Ripped from CD";
    case 3:
        return "コメント付き";
    default:
        return "";
    }
}

void writeSummary(const fs::path& root, const Summary& s) {
    std::ofstream out(root / SummaryFile, std::ios::trunc);
    // One key and value per line, ten in all; readSummary does not care about their order.
    out << "files " << s.files << "\nrows " << s.rows << "\nother " << s.otherFiles << "\nfolders "
        << s.folders << "\nwide " << s.wideFiles << "\nseed " << s.seed << "\nbig "
        << (s.big ? 1 : 0) << "\ncovers " << (s.covers ? 1 : 0) << "\nnested " << s.nested
        << "\nbytes " << s.bytes << "\n";
    // The flush result also reflects earlier failed writes, so a partial summary throws.
    if (!out.flush())
        throw std::runtime_error("cannot write the corpus summary in " + root.string());
}

} // namespace

// Builds either a nested chain or the usual tree of root, wide folder and artist folders, then
// writes the summary and returns it.
Summary generate(const std::string& dir, const Options& options) {
    const fs::path root(dir);
    fs::create_directories(root);
    Writer w(root, options);
    Random& rng = w.rng();
    // A negative file count is treated as zero.
    const int total = std::max(0, options.files);
    if (options.nested > 0) {
        fs::path folder;
        for (int level = 0; level < options.nested; ++level) {
            folder /= "n" + std::to_string(level + 1);
            w.folder(folder);
            // The files are spread over the levels, with the earlier levels taking the remainder.
            // For example, 10 files over 3 levels gives 4, 3 and 3.
            const int files = total / options.nested + (level < total % options.nested ? 1 : 0);
            for (int i = 0; i < files; ++i)
                w.song(folder, std::to_string(i + 1) + " " + titleOf(rng),
                       {titleOf(rng), "Nested", "Long lists", commentOf(rng), 1});
        }
        writeSummary(root, w.summary());
        return w.summary();
    }

    // A few files at the root.
    const int rootFiles = std::min(5, total);
    for (int i = 0; i < rootFiles; ++i)
        w.song("", "Track " + twoDigits(i + 1),
               {titleOf(rng), "Various", "Loose tracks", commentOf(rng), i + 1});
    if (rootFiles > 0)
        w.other("playlist.m3u", "#EXTM3U\nTrack 01.mp3\n");

    // The wide folder: many folders of one file each.
    const int wide = std::min(2000, (total - rootFiles) / 5);
    if (wide > 0) {
        w.folder(WideFolder);
        for (int i = 0; i < wide; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "d%04d", i + 1);
            const fs::path folder = fs::path(WideFolder) / name;
            w.folder(folder);
            w.song(folder, "01 " + titleOf(rng),
                   {titleOf(rng), "Single " + std::to_string(i + 1), "Singles", commentOf(rng), 1});
        }
        w.summary().wideFiles = wide;
    }

    // Artist/Album/NN Title.mp3 for the rest.
    int remaining = total - rootFiles - wide;
    std::set<std::string> artists;
    int albumsLeft = 0;
    fs::path artistFolder;
    std::string artist;
    while (remaining > 0) {
        if (albumsLeft == 0) {
            // Out of twenty artists: three are Japanese, three are bands, and fourteen are a first
            // name with a last name.
            const int style = rng.below(20);
            if (style < 3)
                artist = rng.pick(JapaneseArtists);
            else if (style < 6)
                artist = rng.pick(Bands);
            else
                artist = std::string(rng.pick(FirstNames)) + " " + rng.pick(LastNames);
            const std::string base = artist;
            // A repeated name gets a number. A second "Blue Harbour" becomes "Blue Harbour (2)",
            // and a third becomes "Blue Harbour (3)".
            for (int n = 2; !artists.insert(artist).second; ++n)
                artist = base + " (" + std::to_string(n) + ")";
            artistFolder = artist;
            w.folder(artistFolder);
            albumsLeft = rng.between(2, 4);
        }
        --albumsLeft;
        std::string album = std::string(rng.pick(Words)) + " " + rng.pick(Words);
        const fs::path albumFolder = artistFolder / album;
        // When the album name already exists, the current remaining count is appended. That count
        // drops with every album, so each suffix differs.
        if (fs::exists(root / albumFolder))
            album += " " + std::to_string(remaining);
        w.folder(artistFolder / album);
        // The last album may hold fewer than eight songs.
        const int songs = std::min(remaining, rng.between(8, 12));
        std::vector<std::string> names;
        for (int t = 1; t <= songs; ++t) {
            const std::string title = titleOf(rng);
            names.push_back(w.song(artistFolder / album, twoDigits(t) + " " + title,
                                   {title, artist, album, commentOf(rng), t}));
        }
        remaining -= songs;
        // Out of ten albums, four get a cover, one gets a playlist, and the rest get nothing.
        const int extra = rng.below(10);
        if (extra < 4)
            w.cover(artistFolder / album);
        else if (extra == 9)
            w.playlist(artistFolder / album, names);
    }

    writeSummary(root, w.summary());
    return w.summary();
}

// Returns false for a missing file, an unknown key, an unreadable value, or a count other than ten
// fields. summary is changed only when the result is true.
bool readSummary(const std::string& dir, Summary& summary) {
    std::ifstream in(fs::path(dir) / SummaryFile);
    if (!in)
        return false;
    Summary s;
    std::string key;
    int fieldsRead = 0;
    while (in >> key) {
        if (key == "files")
            in >> s.files;
        else if (key == "rows")
            in >> s.rows;
        else if (key == "other")
            in >> s.otherFiles;
        else if (key == "folders")
            in >> s.folders;
        else if (key == "wide")
            in >> s.wideFiles;
        else if (key == "seed")
            in >> s.seed;
        else if (key == "big") {
            int b = 0;
            in >> b;
            s.big = b != 0;
        } else if (key == "covers") {
            int c = 0;
            in >> c;
            s.covers = c != 0;
        } else if (key == "nested")
            in >> s.nested;
        else if (key == "bytes")
            in >> s.bytes;
        else
            return false;
        if (!in)
            return false;
        ++fieldsRead;
    }
    // A repeated key counts again, so ten fields need not be ten different keys.
    if (fieldsRead != 10)
        return false;
    summary = s;
    return true;
}

} // namespace corpus
