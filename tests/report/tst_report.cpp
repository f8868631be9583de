// The report writer: its header block, rows in either code page, quoting, refused names and
// files that are not what they seem, and a size limit met in the middle of a line.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "tags_report/codepage.h"
#include "tags_report/reparsepoint.h"
#include "tags_report/report.h"
#include "tags_report/runerror.h"
#include "tags_report/scriptrows.h"
#include "tags_report/utf8.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string headerEnd = "\r\n\r\nArtist,Title,FileName,Comment,PathName\r\n\r\n";

std::string readAll(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return "<unreadable>";
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The bytes after the header block, whose clock time cannot be known in advance.
std::string rowsOf(const std::string& report) {
    const size_t end = report.find(headerEnd);
    return end == std::string::npos ? "<no header>" : report.substr(end + headerEnd.size());
}

// Runs `open` and returns the error it throws.
template <typename F> RunError errorOf(F open) {
    try {
        open();
    } catch (const RunError& e) {
        return e;
    }
    return RunError(0, "<no error>");
}

#if !defined(_WIN32)
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
#endif

// Every test in a new, empty current folder.
struct InFolder {
    InFolder() : previous(fs::current_path()) { fs::current_path(dir.path()); }
    ~InFolder() {
        fs::current_path(previous);
#if !defined(_WIN32)
        // A test may have taken write access away; the folder must still go.
        chmod(dir.path().c_str(), 0700);
#endif
    }
    std::string absolute(const std::string& name) const {
        return nameOf(dir.path() / name);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        return names;
    }

    TempFolder dir;
    fs::path previous;
};

} // namespace

TEST_CASE_FIXTURE(InFolder, "headerBlock") {
    Report report;
    CHECK(!report.isOpen());
    report.OpenReport("Default", "c: [/]");
    CHECK(report.isOpen());
    CHECK(report.fileName() == "Default-c.csv");
    // The header is with the system before the report is closed.
    const std::string whileOpen = readAll("Default-c.csv");
    report.CloseReport();
    CHECK(!report.isOpen());
    report.CloseReport(); // closing twice is harmless

    const std::string bytes = readAll("Default-c.csv");
    CHECK(whileOpen == bytes);
    static const std::regex layout(
        "Machine,Drive,Time\r\nDefault,c,([0-9]{2}):([0-9]{2}):([0-9]{2})\r\n"
        "\r\nArtist,Title,FileName,Comment,PathName\r\n\r\n");
    std::smatch match;
    REQUIRE_MESSAGE(std::regex_match(bytes, match, layout), bytes);
    CHECK(std::stoi(match[1]) < 24);
    CHECK(std::stoi(match[2]) < 60);
    CHECK(std::stoi(match[3]) < 60);
}

TEST_CASE_FIXTURE(InFolder, "successRow") {
    struct Case {
        const char* name;
        bool cp932;
        std::string artist, title, bareName, comment, fullPath, row;
    };
    // Texts arrive in UTF-8 and are written in the report's code page, as the library gives
    // them; on POSIX names keep their bytes where they are no UTF-8.
    const Case cases[] = {
        {"cp932 Japanese", true, "あい", "日本", "曲.mp3", "ｱ", "/music/曲.mp3",
         "\x82\xa0\x82\xa2,\x93\xfa\x96\x7b,(\x8b\xc8.mp3),\xb1,/music/\x8b\xc8.mp3\r\n"},
        {"cp932 unencodable", true, "Motörhead", "Ace", "a.mp3", "", "/a.mp3",
         "Mot?rhead,Ace,(a.mp3),,/a.mp3\r\n"},
        // What Japanese tags and names hold: JIS twins, kana with separate marks.
        {"cp932 twins and marks", true, "A\u2212B", "\u30CF\u309A\u30FC\u30C8\u301C",
         "\u30AB\u3099.mp3", "\u00A2\u2014\u2016\u00AC \u00E9", "/\u30C8\u3099/\u30AB\u3099.mp3",
         "A\x81\x7c"
         "B,\x83\x70\x81\x5b\x83\x67\x81\x60,(\x83\x4b.mp3),\x81\x91\x81\x5c\x81\x61\x81\xca ?,"
         "/\x83\x68/\x83\x4b.mp3\r\n"},
#if defined(_WIN32)
        // The system's own page: a character it cannot hold is "?", and the row is written.
        {"ANSI outside 932", false, "노래", "曲", "노래.mp3", "", "c:\\m\\노래.mp3",
         "??,\x8b\xc8,(??.mp3),,c:\\m\\??.mp3\r\n"},
#else
        {"cp932 name no UTF-8", true, "a", "t", "Caf\xe9.mp3", "", "/曲/Caf\xe9.mp3",
         "a,t,(Caf\xe9.mp3),,/\x8b\xc8/Caf\xe9.mp3\r\n"},
        {"utf8 Japanese", false, "あい", "日本", "曲.mp3", "ｱ", "/music/曲.mp3",
         "\xe3\x81\x82\xe3\x81\x84,\xe6\x97\xa5\xe6\x9c\xac,(\xe6\x9b\xb2.mp3),"
         "\xef\xbd\xb1,/music/\xe6\x9b\xb2.mp3\r\n"},
        {"utf8 Latin", false, "Motörhead", "Ace", "a b.mp3", " x ", "/m/a b.mp3",
         "Mot\xc3\xb6rhead,Ace,(a b.mp3), x ,/m/a b.mp3\r\n"},
#endif
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const CodePage page = c.cp932 ? CodePage::cp932() : CodePage::system();
        Report report(page);
        report.OpenReport("Default", "c: [/]");
        const std::string fields[] = {page.fromText(c.artist), page.fromText(c.title),
                                      page.fromName(c.bareName), page.fromText(c.comment),
                                      page.fromName(c.fullPath)};
        for (int i = 0; i < 2; ++i)
            report.WriteSuccessRow(fields[0], fields[1], fields[2], fields[3], fields[4]);
        report.CloseReport();
        CHECK(rowsOf(readAll("Default-c.csv")) == c.row + c.row);
    }
}

TEST_CASE_FIXTURE(InFolder, "failureRow") {
    Report report;
    report.OpenReport("Default", "c: [/]");
    report.WriteSuccessRow("a", "t", "f.mp3", "c", "/f.mp3");
    report.WriteFailureRow();
    report.CloseReport();
    CHECK(rowsOf(readAll("Default-c.csv")) == "a,t,(f.mp3),c,/f.mp3\r\n , , , , \r\n");
}

TEST_CASE_FIXTURE(InFolder, "quoting") {
    struct Case {
        const char* name;
        std::string text;
        std::string field;     // as artist, title, comment, path, machine
        std::string nameField; // as the parenthesised file name
    };
    const Case cases[] = {
        {"plain", "abc", "abc", "(abc)"},
        {"blanks", " a b ", " a b ", "( a b )"},
        {"empty", "", "", "()"},
        {"comma", "a,b", "\"a,b\"", "\"(a,b)\""},
        {"quote", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"(say \"\"hi\"\")\""},
        {"lone quote", "\"", "\"\"\"\"", "\"(\"\")\""},
        {"CR", "a\rb", "\"a\rb\"", "\"(a\rb)\""},
        {"LF", "a\nb", "\"a\nb\"", "\"(a\nb)\""},
        {"CRLF and comma", "x\r\n,", "\"x\r\n,\"", "\"(x\r\n,)\""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Report report;
        // The machine name goes unchanged into the file's name, quoted only inside the file.
        // Windows takes no double quote or line end in a file's name.
#if defined(_WIN32)
        const bool named = c.text.find_first_of("\"\r\n") == std::string::npos;
#else
        const bool named = true;
#endif
        const std::string machine = named ? c.text : "Default";
        report.OpenReport(machine, "c: [/]");
        CHECK(report.fileName() == machine + "-c.csv");
        report.WriteSuccessRow(c.text, c.text, c.text, c.text, c.text);
        report.CloseReport();
        REQUIRE(fs::exists(machine + "-c.csv"));

        const std::string bytes = readAll(machine + "-c.csv");
        const std::string line2 = "Machine,Drive,Time\r\n" + (named ? c.field : machine) + ",c,";
        CHECK_MESSAGE(bytes.starts_with(line2), bytes);
        CHECK(rowsOf(bytes) ==
              c.field + ',' + c.field + ',' + c.nameField + ',' + c.field + ',' + c.field + "\r\n");
        fs::remove(machine + "-c.csv");
    }
}

TEST_CASE_FIXTURE(InFolder, "nulCutsText") {
    // Tag fields are 128 characters wide, the text NUL-padded; the padding is no text.
    const std::string padded = "Title" + std::string(123, '\0');
    REQUIRE(padded.size() == 128);

    Report report(CodePage::cp932());
    report.OpenReport("Default", "c: [/]");
    report.WriteSuccessRow("Art\0junk"s, padded, "f.mp3\0x"s, std::string(128, '\0'),
                           "/f.mp3\0/y"s);
    // Cut first, then decide on quotes: what follows the NUL must not make a field quoted.
    report.WriteSuccessRow("a\0,\""s, "b,c\0d"s, "f", "c", "/f");
    report.CloseReport();

    const std::string bytes = readAll("Default-c.csv");
    CHECK(bytes.find('\0') == std::string::npos);
    CHECK(rowsOf(bytes) == "Art,Title,(f.mp3),,/f.mp3\r\n"
                           "a,\"b,c\",(f),c,/f\r\n");
}

TEST_CASE_FIXTURE(InFolder, "replacesLongerReport") {
    {
        std::ofstream old("Default-c.csv", std::ios::binary);
        old << std::string(10000, 'X');
    }
    Report report;
    report.OpenReport("Default", "c: [/]");
    report.WriteFailureRow();
    report.CloseReport();

    const std::string bytes = readAll("Default-c.csv");
    CHECK_MESSAGE(bytes.starts_with("Machine,Drive,Time\r\n"), bytes.substr(0, 40));
    CHECK(bytes.find('X') == std::string::npos);
    CHECK(rowsOf(bytes) == " , , , , \r\n");
}

namespace {

Report::Destination replacingWhole() {
    Report::Destination destination;
    destination.replaceWhole = true;
    return destination;
}

} // namespace

// Written to replace its file whole, a report takes the file's place only when kept: a reader
// sees the last catalogue until then, and keeps seeing it where the report is never kept.
TEST_CASE_FIXTURE(InFolder, "replacedWholeOnlyWhenKept") {
    const std::string old = "Machine,Drive,Time\r\nthe last catalogue\r\n";
    for (const bool kept : {true, false}) {
        CAPTURE(kept);
        std::ofstream("Default-c.csv", std::ios::binary) << old;
#if !defined(_WIN32)
        // A private catalogue stays private, whatever a new file would get.
        const mode_t mask = umask(022);
        REQUIRE(chmod("Default-c.csv", 0600) == 0);
#endif
        {
            Report report;
            report.setDestination(replacingWhole());
            report.OpenReport("Default", "c: [/]");
            report.WriteFailureRow();
            CHECK(report.fileName() == "Default-c.csv");
            CHECK(readAll("Default-c.csv") == old);
            CHECK(entries().size() == 2); // the catalogue and the report beside it
            report.CloseReport();
            CHECK(readAll("Default-c.csv") == old);
            if (kept)
                report.keep();
        }
#if !defined(_WIN32)
        umask(mask);
        struct stat status = {};
        REQUIRE(stat("Default-c.csv", &status) == 0);
        CHECK((status.st_mode & 0777) == 0600);
#endif
        CHECK(entries() == std::vector<std::string>{"Default-c.csv"});
        const std::string bytes = readAll("Default-c.csv");
        if (kept)
            CHECK(rowsOf(bytes) == " , , , , \r\n");
        else
            CHECK(bytes == old);
    }
}

// The place of the catalogue taken while the report was written: the report is not kept, the
// message says why, and nothing of it stays behind.
TEST_CASE_FIXTURE(InFolder, "keepThatFails") {
    Report report;
    report.setDestination(replacingWhole());
    report.OpenReport("Default", "c: [/]");
    report.CloseReport();
    REQUIRE(fs::create_directory("Default-c.csv"));
    const RunError error = errorOf([&] { report.keep(); });
    CHECK(error.message() == "レポートファイル「" + absolute("Default-c.csv") +
                                 "」を置き換えられません: " + RunError::reasonText(EISDIR));
    CHECK(fs::is_directory("Default-c.csv"));
    CHECK(entries() == std::vector<std::string>{"Default-c.csv"});
}

TEST_CASE_FIXTURE(InFolder, "refusedNames") {
    struct Case {
        const char* name;
        std::string machineName;
        int number;
        std::string shown; // must appear in the message
    };
    const std::string tooLong(300, 'x');
    const Case cases[] = {
        {"slash", "a/b", RunError::PathFileAccess, "「/」"},
        {"only slash", "/", RunError::PathFileAccess, "「/」"},
        {"NUL", "a\0b"s, RunError::PathFileAccess, "NUL"},
#if defined(_WIN32)
        {"backslash", "a\\b", RunError::PathFileAccess, "「\\」"},
        // "a:b" would name a stream of the file "a".
        {"colon", "a:b", RunError::PathFileAccess,
         "a:b-c.csv」を作れません: " + RunError::reasonText(EINVAL)},
        {"refused by the file system", "a\"b", RunError::PathFileAccess,
         "a\"b-c.csv」を作れません: " + RunError::reasonText(EINVAL)},
#else
        {"too long", tooLong, RunError::PathNotFound,
         tooLong + "-c.csv」を作れません: " + RunError::reasonText(ENAMETOOLONG)},
#endif
    };
    // With a folder "a" at hand, "a/b" would quietly land in it.
    REQUIRE(fs::create_directory("a"));
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Report report;
        const RunError error = errorOf([&] { report.OpenReport(c.machineName, "c: [/]"); });
        CHECK(error.number() == c.number);
        CHECK_MESSAGE(error.message().find(c.shown) != std::string::npos, error.message());
        CHECK(error.message().find('\0') == std::string::npos);
        CHECK(!report.isOpen());
        CHECK(entries() == std::vector<std::string>{"a"});
        CHECK(fs::is_empty("a"));
    }
}

#if !defined(_WIN32)
TEST_CASE_FIXTURE(InFolder, "folderWithoutWriteAccess") {
    if (geteuid() == 0) {
        MESSAGE("root writes into any folder; the test report_as_user runs this as user nobody");
        return;
    }
    REQUIRE(chmod(dir.path().c_str(), 0555) == 0);

    Report report;
    const RunError error = errorOf([&] { report.OpenReport("Default", "c: [/]"); });
    CHECK(error.number() == RunError::PermissionDenied);
    CHECK(error.message() == "レポートファイル「" + absolute("Default-c.csv") +
                                 "」を作れません: " + RunError::reasonText(EACCES));
    CHECK(!report.isOpen());
    CHECK(entries().empty());
}
#endif

TEST_CASE_FIXTURE(InFolder, "folderOfReportName") {
    REQUIRE(fs::create_directory("Default-c.csv"));
    for (const bool replaceWhole : {false, true}) {
        CAPTURE(replaceWhole);
        Report report;
        report.setDestination(replaceWhole ? replacingWhole() : Report::Destination{});
        const RunError error = errorOf([&] { report.OpenReport("Default", "c: [/]"); });
        CHECK(error.number() == RunError::PathFileAccess);
        CHECK(error.message() == "レポートファイル「" + absolute("Default-c.csv") +
                                     "」を作れません: " + RunError::reasonText(EISDIR));
        CHECK(!report.isOpen());
        CHECK(fs::is_directory("Default-c.csv"));
        CHECK(entries() == std::vector<std::string>{"Default-c.csv"});
    }
}

// A Windows entry by its attributes and reparse tag: links are refused and never entered; a
// file that a cloud or deduplication filter holds is written through the filter. Wine makes
// neither these nor Windows links, so the decision is checked here, on any system.
TEST_CASE("reparsePoints") {
    using reparse::ReportTarget;
    constexpr uint32_t file = 0x20; // archive, as files are
    constexpr uint32_t folder = reparse::DirectoryAttribute;
    constexpr uint32_t reparsePoint = reparse::ReparsePointAttribute;
    constexpr uint32_t recallOnAccess = 0x400000, offline = 0x1000, sparse = 0x200;
    struct Case {
        const char* name;
        uint32_t attributes;
        uint32_t tag;
        bool link;
        ReportTarget target;
    };
    const Case cases[] = {
        {"symbolic link to a file", file | reparsePoint, 0xA000000C, true, ReportTarget::Link},
        {"symbolic link to a folder", folder | reparsePoint, 0xA000000C, true, ReportTarget::Link},
        {"junction or mounted folder", folder | reparsePoint, 0xA0000003, true, ReportTarget::Link},
        {"cloud file not on the disc", file | reparsePoint | recallOnAccess | offline, 0x9000001A,
         false, ReportTarget::OverwriteFiltered},
        {"cloud file of a provider's own tag", file | reparsePoint, 0x9000301A, false,
         ReportTarget::OverwriteFiltered},
        {"cloud folder", folder | reparsePoint, 0x9000701A, false, ReportTarget::Folder},
        {"deduplicated file", file | reparsePoint | sparse, 0x80000013, false,
         ReportTarget::OverwriteFiltered},
        // A link as Wine shows one from the Unix side: the attribute, no tag.
        {"reparse point of no tag", folder | reparsePoint, 0, true, ReportTarget::Link},
        {"no reparse point", file, 0, false, ReportTarget::Overwrite},
        // Without the attribute the tag's field holds nothing that counts.
        {"no reparse point, a link's tag left over", file, 0xA000000C, false,
         ReportTarget::Overwrite},
        {"folder", folder, 0, false, ReportTarget::Folder},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.name));
        CHECK(reparse::isLink(c.attributes, c.tag) == c.link);
        CHECK(reparse::reportTarget(c.attributes, c.tag) == c.target);
    }
}

#if defined(_WIN32)
// The old catalogue open in a spreadsheet, which shares reads only: the message says so and
// names the file, and the catalogue stays as it was.
TEST_CASE("reportHeldByAnotherProgram") {
    InFolder folder;
    const std::string old = "Machine,Drive,Time\r\nthe last catalogue\r\n";
    std::ofstream("Default-c.csv", std::ios::binary) << old;

    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring heldName = L"tunerake-held-" + tag, releaseName = L"tunerake-free-" + tag;
    const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, heldName.c_str());
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    REQUIRE((held && release));
    wchar_t self[MAX_PATH] = {};
    REQUIRE(GetModuleFileNameW(nullptr, self, MAX_PATH) > 0);
    const fs::path holder = fs::path(self).parent_path() / "report_holder.exe";
    std::wstring command = L"\"" + holder.wstring() + L"\" \"" + folder.dir.path().wstring() +
                           L"\\Default-c.csv\" " + heldName + L" " + releaseName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    REQUIRE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process));
    const HANDLE waits[] = {held, process.hProcess};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, 30 * 1000);

    Report report, replacing;
    replacing.setDestination(replacingWhole());
    const RunError error = errorOf([&] { report.OpenReport("Default", "c: [/]"); });
    // Found before the search: the old one could not be replaced at its end either.
    const RunError replacingError = errorOf([&] { replacing.OpenReport("Default", "c: [/]"); });
    SetEvent(release);
    if (WaitForSingleObject(process.hProcess, 30 * 1000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(held);
    CloseHandle(release);
    REQUIRE_MESSAGE(woken == WAIT_OBJECT_0, "the holder never held the file");

    CHECK(error.number() == RunError::PermissionDenied);
    CHECK(error.message() == "レポートファイル「" + folder.absolute("Default-c.csv") +
                                 "」を作れません: ほかのプログラムが使用中です。"
                                 "閉じてからもう一度検索してください");
    CHECK(!report.isOpen());
    CHECK(replacingError.message() == error.message());
    CHECK(folder.entries() == std::vector<std::string>{"Default-c.csv"});
    CHECK(readAll("Default-c.csv") == old);
    // Closed in the other program, the next search writes it.
    report.OpenReport("Default", "c: [/]");
    report.CloseReport();
    CHECK(readAll("Default-c.csv").starts_with("Machine,Drive,Time\r\nDefault,c,"));
}

// A symbolic link planted under the report's name is not followed.
TEST_CASE("plantedLink") {
    InFolder folder;
    const char* victimBytes = "the user's own file\n";
    std::ofstream("victim.txt", std::ios::binary) << victimBytes;
    const DWORD attributes = CreateSymbolicLinkW(L"Default-c.csv", L"victim.txt",
                                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
                                 ? GetFileAttributesW(L"Default-c.csv")
                                 : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        MESSAGE("skipped: the system makes no symbolic link here (Wine 8 makes none)");
        return;
    }
    Report report;
    const RunError error = errorOf([&] { report.OpenReport("Default", "c: [/]"); });
    CHECK(error.number() == RunError::PathFileAccess);
    CHECK(error.message() == "レポートファイル「" + folder.absolute("Default-c.csv") +
                                 "」を作れません: シンボリックリンクです");
    CHECK(readAll("victim.txt") == victimBytes);
}
#else
// In a folder others write to, the report's name may already be a link to someone's file or a
// FIFO: nothing is followed, nothing waited for, nothing written, and the message says why.
TEST_CASE("plantedNames") {
    const std::string link = "シンボリックリンクです";
    const std::string notRegular = "通常のファイルではありません";
    const std::pair<std::string, std::string> cases[] = {
        {"link", link},       {"dangling", link},        {"device", link},
        {"fifo", notRegular}, {"read fifo", notRegular},
    };
    // Each name planted for either destination: the report written in place or beside it.
    for (size_t run = 0; run < 2 * std::size(cases); ++run) {
        const auto& [planted, reason] = cases[run / 2];
        const bool replaceWhole = run % 2 == 1;
        CAPTURE(planted);
        CAPTURE(replaceWhole);
        InFolder folder;
        const char* name = "Default-c.csv";
        const char* victim = "victim.txt";
        const std::string victimBytes = "the user's own file\n";
        int reader = -1;
        if (planted == "link") {
            std::ofstream(victim, std::ios::binary) << victimBytes;
            REQUIRE(symlink(victim, name) == 0);
        } else if (planted == "dangling") {
            REQUIRE(symlink(victim, name) == 0);
        } else if (planted == "device") {
            REQUIRE(symlink("/dev/full", name) == 0);
        } else {
            REQUIRE(mkfifo(name, 0666) == 0);
            if (planted == "read fifo") {
                reader = ::open(name, O_RDONLY | O_NONBLOCK);
                REQUIRE(reader >= 0);
            }
        }

        const auto before = folder.entries();
        Report report;
        report.setDestination(replaceWhole ? replacingWhole() : Report::Destination{});
        alarm(30); // a report that waits for a reader ends the test instead of hanging it
        const RunError error = errorOf([&] { report.OpenReport("Default", "c: [/]"); });
        alarm(0);
        CHECK(error.number() == RunError::PathFileAccess);
        CHECK(error.message() ==
              "レポートファイル「" + folder.absolute(name) + "」を作れません: " + reason);
        CHECK(!report.isOpen());
        CHECK(folder.entries() == before);

        if (planted == "link")
            CHECK(readAll(victim) == victimBytes);
        if (planted == "dangling")
            CHECK(!fs::exists(victim));
        if (reader >= 0) {
            char byte = 0;
            CHECK(::read(reader, &byte, 1) <= 0); // nothing reached the pipe
            ::close(reader);
        }
    }
}

// A line the limit cuts is taken back whole: every reader of the file sees only whole rows.
TEST_CASE("sizeLimitDuringRows") {
    const std::string row = "a,t,(f.mp3),c,/f.mp3\r\n";
    struct Case {
        const char* name;
        int rowsBefore; // -1: the limit falls inside the header block
        int bytesOver;  // how far into the torn line the limit falls
    };
    const Case cases[] = {
        {"inside the header", -1, 7},
        {"inside the third row", 2, 5},
        {"on the third row's line end", 2, int(sizeof "a,t,(f.mp3),c,/f.mp3") - 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        InFolder folder;
        std::string header;
        {
            Report probe;
            probe.OpenReport("Default", "c: [/]");
            probe.CloseReport();
            header = readAll("Default-c.csv");
            REQUIRE(fs::remove("Default-c.csv"));
        }
        const long firstLine = long(header.find('\n')) + 1;
        const long limit = c.rowsBefore < 0
                               ? firstLine + c.bytesOver
                               : long(header.size() + c.rowsBefore * row.size()) + c.bytesOver;

        const pid_t child = fork();
        REQUIRE(child >= 0);
        if (child == 0) {
            // The child ends with _exit: nothing it buffered could reach the file afterwards.
            int code = 10;
            try {
                const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                    _exit(11);
                Report report;
                code = 19;
                report.OpenReport("Default", "c: [/]");
                for (int i = 0; i < 5; ++i) {
                    code = 20 + i;
                    report.WriteSuccessRow("a", "t", "f.mp3", "c", "/f.mp3");
                }
                code = 12; // no error at all
            } catch (const RunError& e) {
                const bool expected =
                    code == 20 + c.rowsBefore && e.number() == RunError::DiskFull &&
                    e.message().starts_with("レポートファイル「Default-c.csv」に書き込めません: ");
                code = expected ? 0 : code;
            }
            _exit(code);
        }
        int status = 0;
        REQUIRE(waitpid(child, &status, 0) == child);
        REQUIRE_MESSAGE(WIFEXITED(status), "the child was killed, not given an error");
        CHECK(WEXITSTATUS(status) == 0);

        const std::string bytes = readAll("Default-c.csv");
        if (c.rowsBefore < 0) {
            CHECK(bytes == header.substr(0, size_t(firstLine)));
        } else {
            // The probe's clock time may be a second behind the child's.
            const auto withoutTime = [](const std::string& text) {
                return std::regex_replace(text, std::regex("\\d\\d:\\d\\d:\\d\\d"), "--:--:--",
                                          std::regex_constants::format_first_only);
            };
            CHECK(withoutTime(bytes).starts_with(withoutTime(header)));
            CHECK(rowsOf(bytes) == repeated(row, c.rowsBefore));
        }
    }
}
// A pipe cannot take back what its reader may have read: the message says the last line is torn.
TEST_CASE("tornLineOnAPipe") {
    int ends[2];
    REQUIRE(pipe(ends) == 0);
    // A row longer than the pipe holds goes through in part, then the full pipe refuses the rest.
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const int savedOutput = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    std::string message;
    {
        Report report;
        Report::Destination destination;
        destination.standardOutput = true;
        report.setDestination(destination);
        try {
            report.OpenReport("Default", "c: [/]");
            report.WriteSuccessRow(std::string(8000, 'a'), "t", "f.mp3", "c", "/f.mp3");
        } catch (const RunError& e) {
            message = e.message();
        }
    }
    dup2(savedOutput, STDOUT_FILENO);
    for (const int fd : {savedOutput, ends[0], ends[1]})
        close(fd);
    CHECK(message.starts_with("レポートファイル「-」に書き込めません: "));
    CHECK(message.ends_with("。書きかけの最後の行は取り消せませんでした"));
}

#endif

// Names that are no UTF-8 come out valid and come back byte for byte by the one rule: every
// "\xHH" is its byte.
TEST_CASE("escapeRule") {
    const auto undo = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool escape = text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() &&
                                std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                                std::isxdigit(static_cast<unsigned char>(text[i + 3])) &&
                                !std::islower(static_cast<unsigned char>(text[i + 2])) &&
                                !std::islower(static_cast<unsigned char>(text[i + 3]));
            if (escape) {
                out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    const struct {
        std::string bytes, written;
    } cases[] = {
        {"plain 名前.mp3", "plain 名前.mp3"},
        {"caf\xE9.mp3", "caf\\xE9.mp3"},
        {"\x83\x65\x83\x58\x83\x67", "\\x83e\\x83X\\x83g"}, // Shift-JIS
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                // a surrogate's form
        {"\xC0\xAF", "\\xC0\\xAF"},                         // overlong
        {"back\\x41", "back\\x5Cx41"},                      // would read as an escape
        {"C:\\Music\\x-ray\\xab", "C:\\Music\\x-ray\\xab"}, // would not
        {"end\\x4", "end\\x4"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.bytes);
        const std::string written = utf8::escapeInvalid(c.bytes);
        CHECK(written == c.written);
        CHECK(utf8::isValid(written));
        CHECK(undo(written) == c.bytes);
    }
}

// One entry in each format: the quoting each reader expects, numbers where the record has them.
TEST_CASE("scriptRows") {
    FileRecord record;
    record.opened = record.tagged = true;
    record.title = "a,\"b\"\tc\nd\\e";
    record.artist = "歌手";
    record.bitRate = 128;
    record.sampleRate = 44100;
    record.channels = 2;
    record.milliseconds = 215373;
    record.size = 3000;
    record.modified = 86400 + 3661;
    CatalogueEntry entry{"/m/x\xff.mp3", "/m", "x\xff.mp3", CatalogueEntry::Status::Ok, "",
                         &record};
    std::string line;
    ScriptRows(CatalogueFormat::Csv).format(entry, line);
    CHECK(line == "/m/x\\xFF.mp3,/m,x\\xFF.mp3,ok,,\"a,\"\"b\"\"\tc\nd\\e\",歌手,,,,,,215.373,128,"
                  "44100,2,3000,1970-01-02T01:01:01Z\r\n");
    ScriptRows(CatalogueFormat::Tsv).format(entry, line);
    CHECK(line == "/m/x\\\\xFF.mp3\t/m\tx\\\\xFF.mp3\tok\t\ta,\"b\"\\tc\\nd\\\\e\t歌手\t\t\t\t\t\t"
                  "215.373\t128\t44100\t2\t3000\t1970-01-02T01:01:01Z\n");
    ScriptRows(CatalogueFormat::Jsonl).format(entry, line);
    CHECK(line.starts_with("{\"path\":\"/m/x\\\\xFF.mp3\",\"folder\":\"/m\","));
    CHECK(line.find(",\"title\":\"a,\\\"b\\\"\\tc\\nd\\\\e\",\"artist\":\"歌手\",") !=
          std::string::npos);
    CHECK(line.ends_with(",\"duration\":215.373,\"bitrate\":128,\"samplerate\":44100,"
                         "\"channels\":2,\"size\":3000,\"modified\":\"1970-01-02T01:01:01Z\"}\n"));
    // A file that could not be opened has no numbers: null in JSON, nothing in the others.
    const FileRecord none;
    entry = {"/m/y.mp3", "/m", "y.mp3", CatalogueEntry::Status::Unreadable, "denied", &none};
    ScriptRows(CatalogueFormat::Jsonl).format(entry, line);
    CHECK(line.ends_with("\"status\":\"unreadable\",\"error\":\"denied\",\"title\":\"\","
                         "\"artist\":\"\",\"album\":\"\",\"year\":\"\",\"track\":\"\",\"genre\":"
                         "\"\",\"comment\":\"\",\"duration\":null,\"bitrate\":null,\"samplerate\":"
                         "null,\"channels\":null,\"size\":null,\"modified\":null}\n"));
    ScriptRows(CatalogueFormat::Csv).format(entry, line);
    CHECK(line == "/m/y.mp3,/m,y.mp3,unreadable,denied,,,,,,,,,,,,,\r\n");
    CHECK(ScriptRows(CatalogueFormat::Csv).header().starts_with("path,folder,name,status,error,"));
    CHECK(ScriptRows(CatalogueFormat::Jsonl).header().empty());
}
