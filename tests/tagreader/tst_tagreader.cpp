// The tag reader with our MP3 library as the program loads it.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "mp3builder.h"
#include "tags_report/codepage.h"
#include "tags_report/report.h"
#include "tags_report/runerror.h"
#include "tags_report/tagreader.h"
#include "tags_report/tagview.h"
#include "tags_report/vbmp3library.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct RecordedView : TagView {
    void showOpenFailure(const std::string& path) override { machineName = path; }
    void showTags(const CodePage& page, std::string_view t, std::string_view a,
                  std::string_view c) override {
        const auto captions = tagCaptions(page, t, a, c);
        title = captions[0];
        artist = captions[1];
        comment = captions[2];
    }
    std::string machineName, title, artist, comment;
};

std::vector<std::string> lines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    std::vector<std::string> out{std::string()};
    for (const char c : bytes) {
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}
} // namespace

TEST_CASE("missingLibraryOrRoutineIsANumberedError") {
    TempFolder dir;
    Vbmp3Library missing((dir.path() / "libvbmp3.so").string());
    OpenInfo info{};
    try {
        missing.open("x.mp3", &info);
        FAIL("no error");
    } catch (const RunError& e) {
        CHECK(e.number() == 48);
        CHECK(e.message().find(dir.path().string()) != std::string::npos);
    }
    // A real library that lacks the routine.
    Vbmp3Library wrong("libz.so.1");
    try {
        wrong.close();
        FAIL("no error");
    } catch (const RunError& e) {
        CHECK(e.number() == 453);
        CHECK(e.message().find("vbmp3_close") != std::string::npos);
    }
}

// The tag reader with the library as the program loads it, in code page 932.
TEST_CASE("japaneseTagInCodePage932") {
    TempFolder dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string folder = dir.path().string();
    const std::string file = folder + "/歌.mp3";
    mp3::V1 v1;
    v1.title = "\x83\x6d\x83\x89\x83\x4e"; // ノラク in Shift-JIS
    v1.artist = "Artist";
    v1.comment = "\xba\xd2\xdd\xc4"; // ｺﾒﾝﾄ
    mp3::writeFile(file, mp3::frames(4) + mp3::id3v1(v1));

    Vbmp3Library library;
    CHECK(library.setCodePage(932) == 1);
    Report report(CodePage::cp932());
    report.OpenReport("PC", "c: [/]");
    RecordedView view;
    TagReader reader(library, report, CodePage::cp932(), view);
    reader.MP3_open(file, "歌.mp3");
    reader.MP3_open(folder + "/missing.mp3", "missing.mp3");
    report.CloseReport();
    library.setCodePage(65001);

    CHECK(view.title == "Title ノラク");
    CHECK(view.artist == "Artist Artist");
    CHECK(view.comment == "Comment ｺﾒﾝﾄ");
    CHECK(view.machineName == folder + "/missing.mp3");
    const std::vector<std::string> csv = lines(folder + "/PC-c.csv");
    REQUIRE(csv.size() == 7); // five header lines, one row, and the end
    CHECK(csv[5] == "Artist,\x83\x6d\x83\x89\x83\x4e,(\x89\xcc.mp3),\xba\xd2\xdd\xc4," + folder +
                        "/\x89\xcc.mp3\r");
    fs::current_path(previous);
}
