// Fuzz target: every input is written to a file and read through the C interface, in both
// code pages, as the program reads MP3 files, once through the current file and once through
// the reentrant read.
#include "vbmp3.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int inputFile(std::string& path) {
    static int fd = -1;
    static std::string name;
    if (fd < 0) {
        const char* tmp = std::getenv("TMPDIR");
        name = std::string(tmp && *tmp ? tmp : "/tmp") + "/vbmp3-fuzz-XXXXXX";
        fd = mkstemp(name.data());
        if (fd < 0)
            std::abort();
        std::atexit([] { unlink(name.c_str()); });
    }
    path = name;
    return fd;
}

void check(const char* field, size_t size) {
    // a field's text ends at its first NUL and the rest stays zero
    size_t n = strnlen(field, size);
    for (size_t i = n; i < size; ++i)
        if (field[i] != 0)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path;
    int fd = inputFile(path);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    for (int page : {65001, 932}) {
        vbmp3_setCodePage(page);
        OpenInfo open;
        TagInfo tag;
        const bool opened = vbmp3_open(path.c_str(), &open) != 0;
        const bool tagged = vbmp3_getTagInfo(&tag) != 0;
        if (opened) {
            check(open.title, sizeof open.title);
            check(open.openText2, sizeof open.openText2);
            if (tagged) {
                check(tag.tagText1, sizeof tag.tagText1);
                check(tag.artist, sizeof tag.artist);
                check(tag.comment, sizeof tag.comment);
                check(tag.tagText7, sizeof tag.tagText7);
            }
        } else if (tagged) {
            std::abort(); // a failed open leaves no file current
        }
        vbmp3_close();

        // The reentrant read of the same file finds the same, whatever the current page.
        vbmp3_setCodePage(page == 932 ? 65001 : 932);
        ReadInfo info;
        const bool read = vbmp3_readFile(path.c_str(), page, &info) != 0;
        if (read != opened || (info.opened != 0) != opened || (info.tagged != 0) != tagged ||
            info.systemError != 0 || std::memcmp(&info.open, &open, sizeof open) != 0 ||
            std::memcmp(&info.tag, &tag, sizeof tag) != 0)
            std::abort();
    }
    vbmp3_setCodePage(65001);
    return 0;
}
