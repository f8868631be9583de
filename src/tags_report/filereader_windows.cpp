#include "filereader.h"

#include "systemerror_windows.h"
#include "widename_windows.h"

// The UTF-16 name: one the ANSI code page cannot hold would name no file, or another one. In the
// long-path form, so that the library opens the file as listed ("con.mp3" is no device).
const char* FileReader::routineName() {
    return "vbmp3_readFileW";
}

int16_t FileReader::call(void* routine, const std::string& path, const std::string&, int32_t page,
                         ReadInfo& info) {
    const std::wstring wide = systemPath(path);
    return reinterpret_cast<decltype(&vbmp3_readFileW)>(routine)(wide.c_str(), page, &info);
}

int FileReader::openError(const ReadInfo& info) {
    return info.systemError != 0 ? errnoOf(static_cast<unsigned long>(info.systemError)) : 0;
}
