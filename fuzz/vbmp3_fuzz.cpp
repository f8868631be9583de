// Fuzz target: every input is written to a file and read through the C interface, in both
// code pages, as the program reads MP3 files, once through the current file and once through
// the reentrant read; and once as the whole record, which must agree with them.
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

// The whole text as a field holds it: the field's bytes must start it, and be all of it
// where it fits (UTF-8 fields cut only before a character that does not fit).
void checkWhole(const char* whole, const char* field, size_t size) {
    if (!whole)
        std::abort();
    const size_t n = strnlen(field, size);
    if (std::strncmp(whole, field, n) != 0 || (std::strlen(whole) <= size && whole[n] != 0))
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

    ReadInfo info;
    vbmp3_readFile(path.c_str(), 65001, &info);
    RecordInfo record;
    if (vbmp3_readRecord(path.c_str(), &record) != info.opened || record.opened != info.opened ||
        record.tagged != info.tagged)
        std::abort();
    checkWhole(record.title, info.open.title, sizeof info.open.title);
    checkWhole(record.artist, info.open.openText2, sizeof info.open.openText2);
    if (info.tagged) {
        checkWhole(record.album, info.tag.tagText3, sizeof info.tag.tagText3);
        checkWhole(record.comment, info.tag.comment, sizeof info.tag.comment);
        checkWhole(record.genre, info.tag.tagText7, sizeof info.tag.tagText7);
    }
    vbmp3_freeRecord(&record);
    return 0;
}
