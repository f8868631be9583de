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

// Walks the tree on one thread, each folder listed once, hidden entries passed by as the
// program's lists do, and reads the ends of each .mp3 file unless read is false. Each .mp3
// file's path goes to collect when given.
Walk sequential(const std::string& root, std::vector<std::string>* collect = nullptr,
                bool read = true);

// The same listings and reads on a number of threads, in no order: what storage that answers
// many requests at once allows.
Walk parallel(const std::string& root, int threads);

// Reads the same files' ends from a list, without the walk.
long readList(const std::vector<std::string>& files);

} // namespace floors
