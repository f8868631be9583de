// What the kernel counts of this process's reads.
#pragma once

#include <fstream>
#include <string>

// "rchar:" for the bytes read so far, "syscr:" for the requests; -1 where there is no count.
// (Under Wine the Linux count can be opened but misses the program's reads.)
inline long long readCount([[maybe_unused]] const char* what) {
#if !defined(_WIN32)
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == what)
            return value;
#endif
    return -1;
}
