#pragma once

#include "sharedlibrary.h"

#include "vbmp3.h"

#include <string>

// Our MP3 library, loaded from the program's own folder at the first call of one of its
// routines; each routine is looked up at its own first call.
class Vbmp3Library {
public:
    // `path`: absolute; by default the library beside the running program.
    explicit Vbmp3Library(std::string path = defaultPath());

    static std::string defaultPath();

    // These throw RunError 48 or 453 when the library or the routine is missing.
    // Opens the file the system names `name`, whose name in the library's code page is
    // `pageName`, through the bytes read of it beforehand where there are some. On Windows the
    // library takes the UTF-16 name, which names every file; elsewhere the 8-bit one.
    int16_t openFile(const std::string& name, const std::string& pageName, const Vbmp3Bytes* bytes,
                     OpenInfo* info);
    int16_t open(const char* path, OpenInfo* info);
    int16_t openBytes(const char* path, const Vbmp3Bytes* bytes, OpenInfo* info);
    int16_t getTagInfo(TagInfo* info);
    void close();
    int16_t setCodePage(int32_t codePage);

private:
    template <typename Routine> Routine bind(Routine& slot, const char* name) {
        if (!slot)
            slot = reinterpret_cast<Routine>(library_.routine(name));
        return slot;
    }

    SharedLibrary library_;
    decltype(&vbmp3_open) open_ = nullptr;
    decltype(&vbmp3_openBytes) openBytes_ = nullptr;
    decltype(&vbmp3_getTagInfo) getTagInfo_ = nullptr;
    decltype(&vbmp3_close) close_ = nullptr;
    decltype(&vbmp3_setCodePage) setCodePage_ = nullptr;
    // The entries for UTF-16 names, which only the Windows library has.
    void* openWide_ = nullptr;
    void* openBytesWide_ = nullptr;
};
