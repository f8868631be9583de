/*
 * On POSIX the library opens the file by its name in the page, and its system error is already an
 * errno value.
 */
#include "filereader.h"

// The 8-bit name: the system's names are bytes.
const char* FileReader::routineName() {
    return "vbmp3_readFile";
}

int16_t FileReader::call(void* routine, const std::string&, const std::string& pagePath,
                         int32_t page, ReadInfo& info) {
    // The system's own path goes unused here; the library takes the name converted to the page.
    return reinterpret_cast<decltype(&vbmp3_readFile)>(routine)(pagePath.c_str(), page, &info);
}

int FileReader::openError(const ReadInfo& info) {
    return info.systemError;
}
