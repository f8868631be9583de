// The C entry points. One file is current at a time, as the callers expect.
#include "vbmp3.h"

#include "mp3file.h"
#include "nativepath.h"

#include <cstring>
#include <string>

namespace {

struct Library {
    vbmp3::Mp3File file;
    vbmp3::CodePage page = vbmp3::CodePage::Utf8;
    vbmp3::NativePath path;
};

Library& library() {
    static Library lib;
    return lib;
}

int trackNumber(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    int n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000000; ++i)
        n = n * 10 + (s[i] - '0');
    return n;
}

void setPath(Library& lib, const char* path) {
    lib.path.assign(path, lib.page, lib.file.codec());
}

#if defined(_WIN32)
void setPath(Library& lib, const wchar_t* path) {
    lib.path.assign(path);
}
#endif

template <typename Char>
int16_t openFile(const Char* path, const Vbmp3Bytes* bytes, OpenInfo* info) {
    try {
        Library& lib = library();
        lib.file.close();
        if (info)
            std::memset(info, 0, sizeof *info);
        if (!path || !*path)
            return 0;
        setPath(lib, path);
        const auto* name = lib.path.c_str();
        bool opened = false;
        if (bytes) {
            vbmp3::FileHandle::Prefetched held;
            held.file = {bytes->fileSize, bytes->device, bytes->inode, bytes->modifiedSeconds,
                         bytes->modifiedNanoseconds};
            held.head = bytes->head;
            held.headSize = static_cast<size_t>(bytes->headSize);
            held.tail = bytes->tail;
            held.tailSize = static_cast<size_t>(bytes->tailSize);
            opened = lib.file.open(name, held);
        } else {
            opened = lib.file.open(name);
        }
        if (!opened)
            return 0;
        if (info) {
            using vbmp3::Field;
            auto& codec = lib.file.codec();
            const auto& f = lib.file.fields();
            codec.toField(f.get(Field::Title), lib.page, info->title, sizeof info->title);
            codec.toField(f.get(Field::Artist), lib.page, info->openText2, sizeof info->openText2);
            const auto& a = lib.file.audio();
            info->openNumber3 = a.bitRate;
            info->openNumber4 = a.sampleRate;
            info->openNumber5 = a.channels;
            info->openNumber6 = a.seconds;
        }
        return 1;
    } catch (...) {
        library().file.close();
        return 0;
    }
}

// Without bytes there is nothing to take: no file is opened by name instead.
template <typename Char>
int16_t openPrefetched(const Char* path, const Vbmp3Bytes* bytes, OpenInfo* info) {
    if (!bytes) {
        if (info)
            std::memset(info, 0, sizeof *info);
        library().file.close();
        return 0;
    }
    return openFile(path, bytes, info);
}

} // namespace

extern "C" {

int16_t vbmp3_open(const char* path, OpenInfo* info) {
    return openFile(path, nullptr, info);
}

#if defined(_WIN32)
int16_t vbmp3_openW(const wchar_t* path, OpenInfo* info) {
    return openFile(path, nullptr, info);
}
#endif

int16_t vbmp3_openBytes(const char* path, const Vbmp3Bytes* bytes, OpenInfo* info) {
    return openPrefetched(path, bytes, info);
}

#if defined(_WIN32)
int16_t vbmp3_openBytesW(const wchar_t* path, const Vbmp3Bytes* bytes, OpenInfo* info) {
    return openPrefetched(path, bytes, info);
}
#endif

int16_t vbmp3_getTagInfo(TagInfo* info) {
    try {
        Library& lib = library();
        if (info)
            std::memset(info, 0, sizeof *info);
        if (!lib.file.hasTag())
            return 0;
        if (!info)
            return 1;
        using vbmp3::Field;
        auto& codec = lib.file.codec();
        const auto& f = lib.file.fields();
        codec.toField(f.get(Field::Title), lib.page, info->tagText1, sizeof info->tagText1);
        codec.toField(f.get(Field::Artist), lib.page, info->artist, sizeof info->artist);
        codec.toField(f.get(Field::Album), lib.page, info->tagText3, sizeof info->tagText3);
        // four digits and a terminating zero
        codec.toField(f.get(Field::Year), lib.page, info->tagText4, sizeof info->tagText4 - 1);
        codec.toField(f.get(Field::Comment), lib.page, info->comment, sizeof info->comment);
        info->tagNumber6 = trackNumber(f.get(Field::Track));
        codec.toField(f.get(Field::Genre), lib.page, info->tagText7, sizeof info->tagText7);
        return 1;
    } catch (...) {
        return 0;
    }
}

void vbmp3_close(void) {
    library().file.close();
}

int16_t vbmp3_setCodePage(int32_t codePage) {
    if (codePage == 65001)
        library().page = vbmp3::CodePage::Utf8;
    else if (codePage == 932)
        library().page = vbmp3::CodePage::Cp932;
    else
        return 0;
    return 1;
}

} // extern "C"
