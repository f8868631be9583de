// The MP3 library's file names on Windows: any UTF-16 name through the wide entries, a name in the
// ANSI code page through the 8-bit one, and paths past the system's limit through both.
#include "fieldtext.h"
#include "mp3builder.h"
#include "nativepath.h"
#include "record.h"
#include "tempfolder.h"
#include "vbmp3.h"

#include <doctest/doctest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const std::string kTagged =
    mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Utf16, "Title")}) + mp3::frames(20);

std::string titleOf(int16_t opened, const OpenInfo& info) {
    vbmp3_close();
    return opened ? text(info.title) : "<not opened>";
}

std::string titleByWideName(const std::wstring& path) {
    OpenInfo info{};
    return titleOf(vbmp3_openW(path.c_str(), &info), info);
}

// Through the reentrant read, which keeps no current file.
std::string titleByWideNameRead(const std::wstring& path) {
    ReadInfo info{};
    if (!vbmp3_readFileW(path.c_str(), 65001, &info))
        return "<not opened>";
    return info.tagged ? text(info.tag.tagText1) : "<no tag>";
}

// Through the whole record's read.
std::string titleByWideNameRecord(const std::wstring& path) {
    const Record r = readRecordOf(path.c_str());
    if (!r.result)
        return "<not opened>";
    return r.info.tagged ? r.title : "<no tag>";
}

// The name as the system converts it to the ANSI code page.
std::string titleByAnsiName(const std::wstring& path) {
    const int wn = static_cast<int>(path.size());
    std::string ansi(path.size() * 2, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, path.data(), wn, ansi.data(),
                                      static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(n > 0 ? static_cast<size_t>(n) : 0);
    OpenInfo info{};
    return titleOf(vbmp3_open(ansi.c_str(), &info), info);
}

} // namespace

TEST_CASE("names as the system holds them") {
    // The tests run as on a Japanese system, whose ANSI code page is 932.
    REQUIRE(GetACP() == 932);
    TempFolder dir;
    struct Name {
        const char* label;
        std::wstring name;
        bool inCodePage;
    };
    const std::vector<Name> names{
        {"Japanese", L"\u65E5\u672C\u8A9E\u306E\u66F2.mp3", true},
        {"Korean, outside code page 932", L"\uD55C\uAD6D\uC5B4 \uB178\uB798.mp3", false},
        {"emoji, a surrogate pair", L"\xD83C\xDFB5.mp3", false},
    };
    for (const auto& [label, name, inCodePage] : names) {
        INFO(label);
        const std::wstring path = (dir.path() / name).native();
        mp3::writeFile(path, kTagged);
        CHECK(titleByWideName(path) == "Title");
        CHECK(titleByWideNameRead(path) == "Title");
        CHECK(titleByWideNameRecord(path) == "Title");
        // A character the code page cannot hold becomes "?", which names no file.
        CHECK(titleByAnsiName(path) == (inCodePage ? "Title" : "<not opened>"));
    }
}

TEST_CASE("a path past the system's limit") {
    TempFolder dir;
    // Made through the long-path form, as the plain one cannot reach so deep.
    const std::wstring longForm = L"\\\\?\\";
    std::vector<std::wstring> folders{dir.path().native()};
    for (wchar_t c : {L'a', L'b', L'c'}) {
        folders.push_back(folders.back() + L"\\" + std::wstring(100, c));
        REQUIRE(CreateDirectoryW((longForm + folders.back()).c_str(), nullptr));
    }
    const std::wstring path = folders.back() + L"\\\u9577\u3044.mp3";
    REQUIRE(path.size() > MAX_PATH);
    mp3::writeFile(longForm + path, kTagged);

    CHECK(titleByWideName(path) == "Title");
    CHECK(titleByWideNameRead(path) == "Title");
    CHECK(titleByWideNameRecord(path) == "Title");
    CHECK(titleByAnsiName(path) == "Title");

    DeleteFileW((longForm + path).c_str());
    for (size_t i = folders.size() - 1; i > 0; --i)
        RemoveDirectoryW((longForm + folders[i]).c_str());
}

// Wine opens long names in their plain form too; Windows does not, so the form itself is checked.
TEST_CASE("the long-path form of a name past the system's limit") {
    const std::wstring x(130, L'x');
    const std::wstring longForm = L"\\\\?\\";
    struct Case {
        const char* label;
        std::wstring given, opened;
    };
    const std::vector<Case> cases{
        {"within the limit", L"C:\\a\\b.mp3", L"C:\\a\\b.mp3"},
        {"a drive's path", L"C:\\" + x + L"\\" + x + L".mp3",
         longForm + L"C:\\" + x + L"\\" + x + L".mp3"},
        {"slashes and dots made plain", L"C:/" + x + L"/../" + x + L"/" + x + L".mp3",
         longForm + L"C:\\" + x + L"\\" + x + L".mp3"},
        {"a network share", L"\\\\server\\share\\" + x + L"\\" + x + L".mp3",
         longForm + L"UNC\\server\\share\\" + x + L"\\" + x + L".mp3"},
        {"already in the long form", longForm + L"C:\\" + x + L"\\" + x,
         longForm + L"C:\\" + x + L"\\" + x},
    };
    vbmp3::NativePath path;
    for (const auto& [label, given, opened] : cases) {
        INFO(label);
        path.assign(given.c_str());
        CHECK((path.c_str() == opened));
    }
}
