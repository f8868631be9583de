#include "vbmp3library.h"

#include "pathseparator.h"
#include "programfolder.h"

Vbmp3Library::Vbmp3Library(std::string path) : library_(std::move(path)) {}

std::string Vbmp3Library::defaultPath() {
    std::string path = programFolder();
    if (!path.ends_with(PathSeparator))
        path += PathSeparator;
    return path + SharedLibrary::mp3LibraryFileName();
}

int16_t Vbmp3Library::open(const char* path, OpenInfo* info) {
    return bind(open_, "vbmp3_open")(path, info);
}

int16_t Vbmp3Library::openBytes(const char* path, const Vbmp3Bytes* bytes, OpenInfo* info) {
    return bind(openBytes_, "vbmp3_openBytes")(path, bytes, info);
}

int16_t Vbmp3Library::getTagInfo(TagInfo* info) {
    return bind(getTagInfo_, "vbmp3_getTagInfo")(info);
}

void Vbmp3Library::close() {
    bind(close_, "vbmp3_close")();
}

int16_t Vbmp3Library::setCodePage(int32_t codePage) {
    return bind(setCodePage_, "vbmp3_setCodePage")(codePage);
}
