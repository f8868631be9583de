// The tag reader with our MP3 library as the program loads it.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "mp3builder.h"
#include "tags_report/codepage.h"
#include "tags_report/pathseparator.h"
#include "tags_report/recordreader.h"
#include "tags_report/report.h"
#include "tags_report/runerror.h"
#include "tags_report/tagreader.h"
#include "tags_report/tagview.h"
#include "tags_report/vbmp3library.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include "allocationfaults.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
struct RecordedView : TagView {
    void showOpenFailure(const std::string& path, int error) override {
        machineName = path;
        openError = error;
    }
    void showTags(const CodePage& page, std::string_view t, std::string_view a,
                  std::string_view c) override {
        const auto captions = tagCaptions(page, t, a, c);
        title = captions[0];
        artist = captions[1];
        comment = captions[2];
    }
    std::string machineName, title, artist, comment;
    int openError = -1;
};

const std::string Separator(1, PathSeparator);

std::vector<std::string> lines(const std::string& path) {
    std::ifstream file(pathOf(path), std::ios::binary);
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
    Vbmp3Library missing(nameOf(dir.path() / SharedLibrary::mp3LibraryFileName()));
    try {
        FileReader reader(missing, CodePage::system());
        FAIL("no error");
    } catch (const RunError& e) {
        CHECK(e.number() == 48);
        CHECK(e.message().find(nameOf(dir.path())) != std::string::npos);
    }
#if defined(_WIN32)
    // Never by a bare name, which the system would look for along its search path: not even
    // the library beside the program is loaded so.
    Vbmp3Library bare(SharedLibrary::mp3LibraryFileName());
    CHECK_THROWS_AS(FileReader(bare, CodePage::system()), RunError);
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    REQUIRE(length > 0);
    const std::string kernel = nameOf(fs::path(std::wstring(system, length)) / "kernel32.dll");
#else
    const std::string kernel = "libz.so.1";
#endif
    // A real library that lacks the routine.
    Vbmp3Library wrong(kernel);
    try {
        FileReader reader(wrong, CodePage::system());
        FAIL("no error");
    } catch (const RunError& e) {
        CHECK(e.number() == 453);
        CHECK(e.message().find("vbmp3_readFile") != std::string::npos);
    }
    // the whole record's routines alike
    try {
        RecordReader reader(missing);
        FAIL("no error");
    } catch (const RunError& e) {
        CHECK(e.number() == 48);
    }
    try {
        RecordReader reader(wrong);
        FAIL("no error");
    } catch (const RunError& e) {
        CHECK(e.number() == 453);
        CHECK(e.message().find("vbmp3_readRecord") != std::string::npos);
    }
}

// The whole record as a caller above the binding gets it, by a name only the wide routine holds
// on Windows.
TEST_CASE("the whole record through the binding") {
    TempFolder dir;
    const std::string folder = nameOf(dir.path());
    std::string title;
    for (int i = 0; i < 100; ++i)
        title += "長い曲";
    const mp3::Format format{.version = 2, .bitRate = 64, .sampleRate = 24000, .mono = true};
    const std::string audio =
        mp3::vbrFrame(mp3::VbrTag::Vbri, 1000, 0, format) + mp3::frames(999, format);
    const std::string file = folder + Separator + "노래.mp3";
    mp3::writeFile(pathOf(file), mp3::id3v2(4, {mp3::text("TIT2", mp3::Enc::Utf16, title),
                                                mp3::text("TCON", mp3::Enc::Latin1, "(17)")}) +
                                     audio +
                                     mp3::id3v1({.artist = "\x93\xFA\x96\x7B", .track = 9}));

    Vbmp3Library library;
    const RecordReader reader(library);
    const FileRecord r = reader.read(file);
    CHECK(r.opened);
    CHECK(r.tagged);
    CHECK(r.openError == 0);
    CHECK(r.title == title);
    CHECK(r.artist == "日本");
    CHECK(r.track == "9");
    CHECK(r.genre == "Rock");
    CHECK(r.album.empty());
    CHECK(r.version == 2);
    CHECK(r.layer == 3);
    CHECK(r.sampleRate == 24000);
    CHECK(r.channels == 1);
    CHECK(r.lengthFrom == VBMP3_LENGTH_FROM_VBRI);
    CHECK(r.milliseconds == 24000); // 1000 frames of 576 samples
    CHECK(r.bitRate == 64);         // the audio's own bytes: 192 a frame

    const FileRecord missing = reader.read(folder + Separator + "missing.mp3");
    CHECK(!missing.opened);
    CHECK(missing.openError == ENOENT);
    CHECK(missing.title.empty());
}

// The tag reader with the library as the program loads it, in code page 932.
TEST_CASE("japaneseTagInCodePage932") {
    TempFolder dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string folder = nameOf(dir.path());
    const std::string file = folder + Separator + "歌.mp3";
    mp3::V1 v1;
    v1.title = "\x83\x6d\x83\x89\x83\x4e"; // ノラク in Shift-JIS
    v1.artist = "Artist";
    v1.comment = "\xba\xd2\xdd\xc4"; // ｺﾒﾝﾄ
    mp3::writeFile(pathOf(file), mp3::frames(4) + mp3::id3v1(v1));

    Vbmp3Library library;
    Report report(CodePage::cp932());
    report.OpenReport("PC", "c: [/]");
    RecordedView view;
    TagReader reader(library, report, CodePage::cp932(), view);
    reader.MP3_open(file, "歌.mp3");
    reader.MP3_open(folder + Separator + "missing.mp3", "missing.mp3");
    report.CloseReport();

    CHECK(view.title == "Title ノラク");
    CHECK(view.artist == "Artist Artist");
    CHECK(view.comment == "Comment ｺﾒﾝﾄ");
    CHECK(view.machineName == folder + Separator + "missing.mp3");
    const std::vector<std::string> csv = lines(folder + Separator + "PC-c.csv");
    REQUIRE(csv.size() == 7); // five header lines, one row, and the end
    CHECK(csv[5] == "Artist,\x83\x6d\x83\x89\x83\x4e,(\x89\xcc.mp3),\xba\xd2\xdd\xc4," +
                        CodePage::cp932().fromName(folder) + Separator + "\x89\xcc.mp3\r");
    fs::current_path(previous);
}

// What Japanese tags and names really hold, through the library and the program alike: kana
// with separate marks (names from macOS) and the JIS twins of the page's own characters (Mac and
// iTunes-era taggers) reach the catalogue as the characters they mean; Latin outside the page is
// "?", never a likeness.
TEST_CASE("twins and marks in tags and names reach the catalogue in code page 932") {
    TempFolder dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
#if defined(_WIN32)
    // The library opens a file by its UTF-16 name; the catalogue holds the name in the page.
    const std::string folderName = "\u30C8\u3099\u301C", folderBytes = "\x83\x68\x81\x60";
    const std::string name = "\u30AB\u3099\u2212\u30CF\u309A.mp3",
                      fileName = "\x83\x4b\x81\x7c\x83\x70.mp3";
#else
    // Here the library takes the path in the page's bytes, which cannot name such a file; only
    // tests meet that, as the system's page is UTF-8 (the names go to the catalogue in the
    // report's test).
    const std::string folderName = "folder", folderBytes = folderName;
    const std::string name = "a.mp3", fileName = name;
#endif
    const std::string folder = nameOf(dir.path()) + Separator + folderName;
    REQUIRE(fs::create_directory(pathOf(folder)));
    mp3::writeFile(pathOf(folder + Separator + name),
                   mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Utf16, "\u3075\u309A\u301C\u2014"),
                                  mp3::text("TPE1", mp3::Enc::Utf16, "\u2016\u00A2\u00A3\u00AC"),
                                  mp3::comment(mp3::Enc::Utf16, "", "Caf\u00E9")}) +
                       mp3::frames(4));

    Vbmp3Library library;
    Report report(CodePage::cp932());
    report.OpenReport("PC", "c: [/]");
    RecordedView view;
    TagReader reader(library, report, CodePage::cp932(), view);
    reader.MP3_open(folder + Separator + name, name);
    report.CloseReport();

    CHECK(view.machineName.empty());                 // opened
    CHECK(view.title == "Title \u3077\uFF5E\u2015"); // as the page reads its own characters
    const std::vector<std::string> csv = lines(nameOf(dir.path()) + Separator + "PC-c.csv");
    REQUIRE(csv.size() == 7);
    CHECK(csv[5] == "\x81\x61\x81\x91\x81\x92\x81\xca,\x82\xd5\x81\x60\x81\x5c,(" + fileName +
                        "),Caf?," + CodePage::cp932().fromName(nameOf(dir.path())) + Separator +
                        folderBytes + Separator + fileName + "\r");
    fs::current_path(previous);
}

#if defined(_WIN32)
// Every file the lists show is read, whatever its name holds and however deep it lies; the
// report holds each name in the ANSI code page, "?" for what it cannot hold.
TEST_CASE("names outside the code page and paths past the system's limit") {
    TempFolder dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string folder = nameOf(dir.path());
    const std::string deep = folder + Separator + std::string(100, 'a') + Separator +
                             std::string(100, 'b') + Separator + std::string(100, 'c');
    struct Case {
        const char* label;
        std::string folder, name;
    };
    const Case cases[] = {
        {"Korean", folder, "노래.mp3"},
        {"emoji", folder, "\xF0\x9F\x8E\xB5.mp3"},
        // In code page 932 the second byte of 表 is 0x5C, the backslash, there part of a name.
        {"a backslash inside a character", folder, "表.mp3"},
        {"past 260 characters", deep, "曲.mp3"},
    };
    mp3::V1 v1;
    v1.title = "Title";
    for (size_t cut = deep.find(PathSeparator, folder.size() + 1);;
         cut = deep.find(PathSeparator, cut + 1)) {
        REQUIRE(fs::create_directory(longPathOf(deep.substr(0, cut))));
        if (cut == std::string::npos)
            break;
    }
    for (const Case& c : cases)
        mp3::writeFile(longPathOf(c.folder + Separator + c.name), mp3::frames(4) + mp3::id3v1(v1));

    Vbmp3Library library;
    Report report; // the system's code page, 932
    report.OpenReport("PC", "c:");
    RecordedView view;
    TagReader reader(library, report, CodePage::system(), view);
    for (const Case& c : cases)
        reader.MP3_open(c.folder + Separator + c.name, c.name);
    report.CloseReport();

    const std::vector<std::string> csv = lines(folder + Separator + "PC-c.csv");
    REQUIRE(csv.size() == 5 + std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CAPTURE(c.label);
        // As the system converts them: "?" for what code page 932 cannot hold.
        const CodePage page = CodePage::system();
        CHECK(csv[5 + i] == ",Title,(" + page.fromName(c.name) + "),," +
                                page.fromName(c.folder + Separator + c.name) + "\r");
    }
    CHECK(view.machineName.empty()); // every file opened
    CHECK(csv[5] == ",Title,(??.mp3),," + folder + Separator + "??.mp3\r");
    fs::current_path(previous);
}
#endif

#if !defined(_WIN32)
// Memory running short in the walk's own read is no verdict on the file: the view gets the
// system's reason, where "not MPEG audio" would be a lie, and the catalogue no row.
TEST_CASE("memoryShortInTheWalksReadIsTheSystemsReason") {
    TempFolder dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string folder = nameOf(dir.path());
    const std::string file = folder + Separator + "a.mp3";
    mp3::writeFile(pathOf(file), mp3::frames(4) + mp3::id3v1({.title = "Title"}));
    Vbmp3Library library;
    Report report;
    report.OpenReport("PC", "c: [/]");
    RecordedView view;
    TagReader reader(library, report, CodePage::system(), view);
    reader.MP3_open(folder + Separator + "missing.mp3", "missing.mp3"); // loads the library
    {
        const AllocationFaults faults({.threads = AllocationFaults::Threads::All});
        reader.MP3_open(file, "a.mp3");
        CHECK(faults.faults() == 1);
    }
    report.CloseReport();
    CHECK(view.machineName == file);
    CHECK(view.openError == ENOMEM);
    CHECK(lines(folder + Separator + "PC-c.csv").size() == 6); // the header alone
    fs::current_path(previous);
}

namespace {
// Whether the object at `path` is mapped into this process.
bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(" " + path))
            return true;
    return false;
}

// What a child process ended with: its exit status, or 128 and the signal that ended it; -1
// when it was still running after two minutes (and then killed).
int childEnd(pid_t child) {
    int status = 0;
    for (int i = 0; i < 1200; ++i) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}
} // namespace
#endif

// The program's binding to our library goes while a reader is inside the library (the console
// program's end, its readers let go): the library stays mapped, and the reader returns into it
// and finishes its read. On Linux the library is a copy built without the GNU unique symbols
// that make the system's loader keep it by accident; the reader is held in one of the library's
// allocations, in a child process, which a crash ends alone.
TEST_CASE("ourLibraryStaysLoadedWithAReaderInside") {
    TempFolder dir;
    const std::string file = nameOf(dir.path()) + Separator + "a.mp3";
    mp3::writeFile(pathOf(file), mp3::frames(4) + mp3::id3v1({.title = "Title"}));
#if defined(_WIN32)
    {
        Vbmp3Library library;
        const FileReader reader(library, CodePage::system());
    }
    CHECK(GetModuleHandleW(L"vbmp3.dll") != nullptr);
#else
    const std::string copy = UNPINNED_LIBRARY;
    enum End { Finished, Unmapped, ReadWrong, NeverHeld };
    const pid_t child = fork();
    REQUIRE(child >= 0);
    if (child == 0) {
        auto library = std::make_unique<Vbmp3Library>(copy);
        std::optional<FileReader> reader(std::in_place, *library, CodePage::system());
        const AllocationFaults faults({.library = fs::path(copy).filename().string(),
                                       .fault = AllocationFaults::Fault::Hold});
        ReadInfo info{};
        std::thread inside([&, own = *reader] { own.read(file, file, info); });
        if (!faults.waitUntilHeld())
            std::_Exit(NeverHeld);
        reader.reset();
        library.reset();
        const bool stays = mapped(copy);
        faults.release();
        inside.join();
        std::_Exit(!stays ? Unmapped : info.opened && info.tagged ? Finished : ReadWrong);
    }
    CHECK(childEnd(child) == Finished);
#endif
}
