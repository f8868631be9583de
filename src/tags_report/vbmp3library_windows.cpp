#include "vbmp3library.h"

#include "widename_windows.h"

int16_t Vbmp3Library::openFile(const std::string& name, const std::string&, const Vbmp3Bytes* bytes,
                               OpenInfo* info) {
    // A name the ANSI code page cannot hold would name no file, or another one.
    const std::wstring wide = wideName(name);
    if (bytes) {
        auto openBytesWide = reinterpret_cast<decltype(&vbmp3_openBytesW)>(openBytesWide_);
        bind(openBytesWide, "vbmp3_openBytesW");
        openBytesWide_ = reinterpret_cast<void*>(openBytesWide);
        return openBytesWide(wide.c_str(), bytes, info);
    }
    auto openWide = reinterpret_cast<decltype(&vbmp3_openW)>(openWide_);
    bind(openWide, "vbmp3_openW");
    openWide_ = reinterpret_cast<void*>(openWide);
    return openWide(wide.c_str(), info);
}
