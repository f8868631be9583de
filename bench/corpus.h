// A music tree to measure the search on, the same bytes for the same seed.
//
// Layout under the corpus folder: a few files at the root, Artist/Album/NN Title.mp3 with about
// ten files an album and three albums an artist, and wide/dNNNN/ with one file in each of up to
// 2,000 folders; cover.jpg and playlist.m3u beside about one file in twenty.
#pragma once

#include <cstdint>
#include <string>

namespace corpus {

struct Options {
    int files = 1000; // .mp3 files (any case of the extension); other files come on top
    uint64_t seed = 1;
    bool big = false; // 4 MB files, sparse between their head and their tail
    // As real rips: about 110 KB of audio, and every ID3v2 tag carries cover art of 30 to
    // 500 KB, before its text frames or after them.
    bool covers = false;
    // A chain of this many folders, each inside the last, sharing the files equally: lists
    // as long as they get. 0: the music tree above.
    int nested = 0;
};

struct Summary {
    int files = 0;      // .mp3 files
    int rows = 0;       // of those, the MPEG audio files: one report row each
    int otherFiles = 0; // cover.jpg, playlist.m3u
    int folders = 0;    // below the corpus folder
    int wideFiles = 0;  // files in the wide folder
    uint64_t seed = 0;
    bool big = false;
    bool covers = false;
    int nested = 0;
    uint64_t bytes = 0; // apparent size of the .mp3 files
};

// The folder of the wide part, relative to the corpus folder.
inline constexpr const char* WideFolder = "wide";

// Creates the corpus in dir (created if missing; it should be empty) and records its summary
// there. Throws std::runtime_error on a failed write.
Summary generate(const std::string& dir, const Options& options);

// The summary recorded by generate(); false when dir holds no complete corpus.
bool readSummary(const std::string& dir, Summary& summary);

} // namespace corpus
