// The floors the search is measured against: the bare reads any search of the tree must make.
#pragma once

#include <string>
#include <vector>

namespace floors {

struct Walk {
    long files = 0; // .mp3 files met
    long bytes = 0; // bytes read from them
};

// The floor's work for one file: open, read the first 10 bytes, stat, read the last 128, close.
long readEnds(const char* path);

// What a reader that knows ID3v2 must read: the first 4 KB; while the tag runs past what was
// read, 4 KB at each frame header lying past it (frame bodies such as pictures are skipped);
// then the last 128 bytes (ID3v1) unless already read; close. Returns the bytes read.
long readId3v2(const char* path);

// How a floor reads each .mp3 file: its ends, or as a reader that knows ID3v2.
enum class Reads { Ends, Id3v2 };

// Walks the tree on one thread, each folder listed once, hidden entries passed by as the
// program's lists do, and reads the ends of each .mp3 file unless read is false. Each .mp3
// file's path goes to collect when given.
Walk sequential(const std::string& root, std::vector<std::string>* collect = nullptr,
                bool read = true, Reads reads = Reads::Ends);

// The same listings and reads on a number of threads, in no order: what storage that answers
// many requests at once allows.
Walk parallel(const std::string& root, int threads, Reads reads = Reads::Ends);

// Reads the same files' ends from a list, without the walk.
long readList(const std::vector<std::string>& files);

} // namespace floors
