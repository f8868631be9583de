/*
 * Opens by page name, from the bytes when given, else from disk; the first name goes unused.
 */
#include "vbmp3library.h"

int16_t Vbmp3Library::openFile(const std::string&, const std::string& pageName,
                               const Vbmp3Bytes* bytes, OpenInfo* info) {
    return bytes ? openBytes(pageName.c_str(), bytes, info) : open(pageName.c_str(), info);
}
