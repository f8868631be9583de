// The C entry points: the reentrant reads of one file, and the current file over them.
#include "vbmp3.h"

#include "mp3file.h"
#include "nativepath.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

int trackNumber(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    int n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000000; ++i)
        n = n * 10 + (s[i] - '0');
    return n;
}

std::optional<vbmp3::CodePage> pageOf(int32_t codePage) {
    if (codePage == 65001)
        return vbmp3::CodePage::Utf8;
    if (codePage == 932)
        return vbmp3::CodePage::Cp932;
    return std::nullopt;
}

void fill(vbmp3::Mp3File& file, vbmp3::CodePage page, ReadInfo& info) {
    using vbmp3::Field;
    auto& codec = file.codec();
    const auto& f = file.fields();
    OpenInfo& open = info.open;
    codec.toField(f.get(Field::Title), page, open.title, sizeof open.title);
    codec.toField(f.get(Field::Artist), page, open.openText2, sizeof open.openText2);
    const auto& a = file.audio();
    open.openNumber3 = a.bitRate;
    open.openNumber4 = a.sampleRate;
    open.openNumber5 = a.channels;
    open.openNumber6 = a.seconds;
    info.opened = 1;
    if (!file.hasTag())
        return;
    TagInfo& tag = info.tag;
    codec.toField(f.get(Field::Title), page, tag.tagText1, sizeof tag.tagText1);
    codec.toField(f.get(Field::Artist), page, tag.artist, sizeof tag.artist);
    codec.toField(f.get(Field::Album), page, tag.tagText3, sizeof tag.tagText3);
    // four digits and a terminating zero
    codec.toField(f.get(Field::Year), page, tag.tagText4, sizeof tag.tagText4 - 1);
    codec.toField(f.get(Field::Comment), page, tag.comment, sizeof tag.comment);
    tag.tagNumber6 = trackNumber(f.get(Field::Track));
    codec.toField(f.get(Field::Genre), page, tag.tagText7, sizeof tag.tagText7);
    info.tagged = 1;
}

// Opens the file `path` names, an 8-bit name in `page`; the system's error where it cannot.
template <typename Char>
bool openFile(vbmp3::Mp3File& file, const Char* path, vbmp3::CodePage page, vbmp3::TextReach reach,
              int32_t& systemError) {
    vbmp3::NativePath name;
    if constexpr (std::is_same_v<Char, char>)
        name.assign(path, page, file.codec());
    else
        name.assign(path);
    if (file.open(name.c_str(), reach))
        return true;
    systemError = file.systemError();
    return false;
}

// The one read of a file. Everything it uses is its own, so calls may run side by side.
template <typename Char> int16_t readFile(const Char* path, int32_t codePage, ReadInfo* info) {
    if (!info)
        return 0;
    std::memset(info, 0, sizeof *info);
    const auto page = pageOf(codePage);
    if (!path || !*path || !page)
        return 0;
    try {
        vbmp3::Mp3File file;
        if (!openFile(file, path, *page, vbmp3::TextReach::Fields, info->systemError))
            return 0;
        fill(file, *page, *info);
        return 1;
    } catch (const std::bad_alloc&) {
        // Says nothing about the file: a caller may read it again when memory is back.
        std::memset(info, 0, sizeof *info);
        info->systemError = vbmp3::FileHandle::outOfMemory();
        return 0;
    } catch (...) {
        // Such as a length_error from a size no real file holds: the file is unreadable.
        std::memset(info, 0, sizeof *info);
        return 0;
    }
}

const char kNoText[] = "";

static_assert(int(vbmp3::VbrHeader::Kind::Xing) == VBMP3_LENGTH_FROM_XING &&
              int(vbmp3::VbrHeader::Kind::Info) == VBMP3_LENGTH_FROM_INFO &&
              int(vbmp3::VbrHeader::Kind::Vbri) == VBMP3_LENGTH_FROM_VBRI);

// The record's texts, in the order of `kRecordFields`.
std::array<const char**, 7> recordTexts(RecordInfo& r) {
    return {&r.title, &r.artist, &r.album, &r.year, &r.track, &r.genre, &r.comment};
}
constexpr vbmp3::Field kRecordFields[] = {
    vbmp3::Field::Title, vbmp3::Field::Artist, vbmp3::Field::Album,  vbmp3::Field::Year,
    vbmp3::Field::Track, vbmp3::Field::Genre,  vbmp3::Field::Comment};

void clearRecord(RecordInfo& r) {
    std::memset(&r, 0, sizeof r);
    r.size = -1;
    for (const char** text : recordTexts(r))
        *text = kNoText;
}

// A date ("2004-05-06") gives its year; a year written otherwise stays whole.
std::string_view yearOf(std::string_view s) {
    const bool digits = s.size() >= 4 && std::all_of(s.begin(), s.begin() + 4,
                                                     [](char c) { return c >= '0' && c <= '9'; });
    return digits ? s.substr(0, 4) : s;
}

void fillRecord(const vbmp3::Mp3File& file, RecordInfo& r) {
    const auto& a = file.audio();
    r.opened = 1;
    r.tagged = file.hasTag() ? 1 : 0;
    r.version = a.version;
    r.layer = a.layer;
    r.bitRate = a.averageBitRate;
    r.sampleRate = a.sampleRate;
    r.channels = a.channels;
    r.lengthFrom = static_cast<int32_t>(a.lengthFrom);
    r.milliseconds = a.milliseconds;
    std::array<std::string_view, std::size(kRecordFields)> texts;
    size_t bytes = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = file.fields().get(kRecordFields[i]);
        if (kRecordFields[i] == vbmp3::Field::Year)
            texts[i] = yearOf(texts[i]);
        bytes += texts[i].size();
    }
    if (bytes == 0)
        return;
    // one block for all, so that one free frees them
    char* block = static_cast<char*>(std::malloc(bytes + texts.size()));
    if (!block)
        throw std::bad_alloc();
    r.texts = block;
    const auto slots = recordTexts(r);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::memcpy(block, texts[i].data(), texts[i].size());
        block[texts[i].size()] = '\0';
        *slots[i] = block;
        block += texts[i].size() + 1;
    }
}

// The read of a whole record; reentrant as readFile.
template <typename Char> int16_t readRecord(const Char* path, RecordInfo* record) {
    if (!record)
        return 0;
    clearRecord(*record);
    if (!path || !*path)
        return 0;
    try {
        vbmp3::Mp3File file;
        const bool opened = openFile(file, path, vbmp3::CodePage::Utf8, vbmp3::TextReach::Whole,
                                     record->systemError);
        record->size = file.facts().size;
        record->modified = file.facts().modified;
        if (!opened)
            return 0;
        fillRecord(file, *record);
        return 1;
    } catch (const std::bad_alloc&) {
        // Says nothing about the file: a caller may read it again when memory is back.
        std::free(record->texts);
        clearRecord(*record);
        record->systemError = vbmp3::FileHandle::outOfMemory();
        return 0;
    } catch (...) {
        std::free(record->texts);
        clearRecord(*record);
        return 0;
    }
}

// The current file of the older entry points: what the last open read.
struct Current {
    ReadInfo info{};
    int32_t page = 65001;
};

Current& current() {
    static Current c;
    return c;
}

template <typename Char> int16_t openCurrent(const Char* path, OpenInfo* info) {
    Current& c = current();
    const int16_t opened = readFile(path, c.page, &c.info);
    if (info)
        std::memcpy(info, &c.info.open, sizeof *info);
    return opened;
}

} // namespace

extern "C" {

int16_t vbmp3_readFile(const char* path, int32_t codePage, ReadInfo* info) {
    return readFile(path, codePage, info);
}

#if defined(_WIN32)
int16_t vbmp3_readFileW(const wchar_t* path, int32_t codePage, ReadInfo* info) {
    return readFile(path, codePage, info);
}
#endif

int16_t vbmp3_readRecord(const char* path, RecordInfo* record) {
    return readRecord(path, record);
}

#if defined(_WIN32)
int16_t vbmp3_readRecordW(const wchar_t* path, RecordInfo* record) {
    return readRecord(path, record);
}
#endif

void vbmp3_freeRecord(RecordInfo* record) {
    if (!record)
        return;
    std::free(record->texts);
    record->texts = nullptr;
    for (const char** text : recordTexts(*record))
        *text = kNoText;
}

int16_t vbmp3_open(const char* path, OpenInfo* info) {
    return openCurrent(path, info);
}

#if defined(_WIN32)
int16_t vbmp3_openW(const wchar_t* path, OpenInfo* info) {
    return openCurrent(path, info);
}
#endif

int16_t vbmp3_getTagInfo(TagInfo* info) {
    const ReadInfo& c = current().info;
    if (info)
        std::memcpy(info, &c.tag, sizeof *info);
    return c.opened && c.tagged ? 1 : 0;
}

void vbmp3_close(void) {
    std::memset(&current().info, 0, sizeof current().info);
}

int16_t vbmp3_setCodePage(int32_t codePage) {
    if (!pageOf(codePage))
        return 0;
    current().page = codePage;
    return 1;
}

} // extern "C"
