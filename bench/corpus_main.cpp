// tunerake_corpus <dir> <files> [--seed N] [--big] [--covers] [--nested N]: writes a benchmark
// corpus.
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

// An option that needs a value but comes last, any word starting with '-' that is not a known
// option, and any third plain word all set files to -2, so the check below prints the usage and
// returns 2.
int main(int argc, char** argv) {
    std::string dir;
    // -1 means no count has been given yet; -2 means the command line was rejected. The check
    // below refuses both, and it also refuses a count of 0 or anything strtol cannot parse, since
    // that yields 0.
    long files = -1;
    corpus::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc)
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--big")
            options.big = true;
        else if (arg == "--covers")
            options.covers = true;
        else if (arg == "--nested" && i + 1 < argc)
            options.nested = std::atoi(argv[++i]);
        else if (dir.empty() && arg[0] != '-')
            dir = arg;
        else if (files < 0 && arg[0] != '-')
            files = std::strtol(arg.c_str(), nullptr, 10);
        else
            files = -2;
    }
    if (dir.empty() || files <= 0) {
        std::fprintf(
            stderr,
            "usage: tunerake_corpus <dir> <files> [--seed N] [--big] [--covers] [--nested N]\n");
        return 2;
    }
    // files is known to be positive here; it is narrowed from long to int because Options holds an
    // int.
    options.files = static_cast<int>(files);
    try {
        const corpus::Summary s = corpus::generate(dir, options);
        // Sizes are in decimal megabytes: 4,000,000 bytes prints as 4.0 MB.
        std::printf("%d .mp3 files (%d MPEG audio), %d other files, %d folders, %d in the wide "
                    "folder, %.1f MB\n",
                    s.files, s.rows, s.otherFiles, s.folders, s.wideFiles, s.bytes / 1e6);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tunerake_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
