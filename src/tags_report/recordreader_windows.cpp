#include "recordreader.h"

#include "systemerror_windows.h"
#include "widename_windows.h"

#include "vbmp3.h"

// The UTF-16 name in the long-path form, as FileReader hands it.
const char* RecordReader::routineName() {
    return "vbmp3_readRecordW";
}

int16_t RecordReader::call(void* routine, const std::string& path, RecordInfo& record) {
    const std::wstring wide = systemPath(path);
    return reinterpret_cast<decltype(&vbmp3_readRecordW)>(routine)(wide.c_str(), &record);
}

int RecordReader::openError(int systemError) {
    return systemError != 0 ? errnoOf(static_cast<unsigned long>(systemError)) : 0;
}
