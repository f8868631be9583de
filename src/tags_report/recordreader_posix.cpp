#include "recordreader.h"

#include "vbmp3.h"

// The 8-bit name: the system's names are bytes.
const char* RecordReader::routineName() {
    return "vbmp3_readRecord";
}

int16_t RecordReader::call(void* routine, const std::string& path, RecordInfo& record) {
    return reinterpret_cast<decltype(&vbmp3_readRecord)>(routine)(path.c_str(), &record);
}

int RecordReader::openError(int systemError) {
    return systemError;
}
