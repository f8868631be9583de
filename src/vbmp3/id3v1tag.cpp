/*
 * Decodes the fixed-layout 128-byte ID3v1 tag into TagFields and maps ID3v1 genre numbers to
 * names. Each field is written only when TagFields has none yet, through slot then commit, so
 * values that are already set win. Text goes through the codec's legacy decoding.
 */
#include "id3v1tag.h"

#include "tagfields.h"
#include "textcodec.h"

#include <cstring>
#include <string>

namespace vbmp3 {

namespace {

// Indexed by the genre byte: position 0 is Blues and 17 is Rock. genreName returns empty for any
// index past the end.
const char* const kGenres[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};

// A field ends at its first NUL; trailing blanks are padding.
void readField(const uint8_t* p, size_t n, TextCodec& codec, TagFields& fields, Field f) {
    // A field that is already filled is kept, so whatever filled it first wins over this tag.
    if (fields.has(f))
        return;
    const void* nul = std::memchr(p, 0, n);
    if (nul)
        n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
    // Example: the bytes A, b, c, two blanks, NUL and then padding give n 5 at the NUL and 3 after
    // the blanks are dropped.
    while (n > 0 && p[n - 1] == ' ')
        --n;
    codec.decodeLegacy(p, n, fields.slot(f));
    fields.commit(f);
}

} // namespace

std::string_view genreName(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kGenres)))
        return {};
    return kGenres[index];
}

// Offsets after the three-byte marker: title 3, artist 33 and album 63 (30 bytes each), year 93
// (4), comment 97 (30) and genre 127. p must point at all 128 bytes.
void Id3v1Tag::read(const uint8_t* p, TextCodec& codec, TagFields& fields) {
    readField(p + 3, 30, codec, fields, Field::Title);
    readField(p + 33, 30, codec, fields, Field::Artist);
    readField(p + 63, 30, codec, fields, Field::Album);
    readField(p + 93, 4, codec, fields, Field::Year);
    // ID3v1.1: a zero byte 28 and a track number in byte 29 of the comment
    bool v11 = p[125] == 0 && p[126] != 0;
    // In v1.1 the comment stops before the zero byte at 125, so the track byte is never decoded as
    // text.
    readField(p + 97, v11 ? 28 : 30, codec, fields, Field::Comment);
    if (v11 && !fields.has(Field::Track)) {
        // The track is the decimal value of byte 126, from 1 to 255, because v11 excludes zero.
        fields.slot(Field::Track) = std::to_string(p[126]);
        fields.commit(Field::Track);
    }
    if (!fields.has(Field::Genre)) {
        // A genre byte with no name, such as 255, still commits Genre, and it holds an empty
        // string.
        fields.slot(Field::Genre) = genreName(p[127]);
        fields.commit(Field::Genre);
    }
}

} // namespace vbmp3
