// Child processes of the benchmark: the search, exiftool, the slow file system, fusermount3.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Child {
    bool ok = false; // exited with 0
    std::string out;
    double seconds = 0;
    long maxRssKb = 0;
    double cpuSeconds = 0; // user and system time of the child's whole life
};

// Runs args to its end; its standard output is captured, or thrown away with quiet.
Child runChild(const std::vector<std::string>& args, bool quiet);

// Starts args with its output appended to logFile and returns at once; -1 when it could not
// start. The child gets SIGTERM when this process dies, so that it can clean up.
pid_t startChild(const std::vector<std::string>& args, const std::string& logFile);

// The benchmark's own program, for its children and to find the programs built beside it.
std::string selfPath();
