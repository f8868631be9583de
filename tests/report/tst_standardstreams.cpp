// A standard stream the program was started without is the null device from its first line on:
// the catalogue never takes its place, and nothing said on it lands among the rows.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "tags_report/report.h"
#include "tags_report/standardstreams.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string said = "a message for the user\n";

std::string readAll(const fs::path& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Opens the catalogue as a search does, says something on the stream, and returns the catalogue.
template <typename Say> std::string catalogueAfterSaying(Say say) {
    TempFolder folder;
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    Report report;
    report.OpenReport("Default", "c: [/]");
    say();
    report.CloseReport();
    fs::current_path(previous);
    return readAll(folder.path() / "Default-c.csv");
}

} // namespace

#if defined(_WIN32)

TEST_CASE("a standard handle the process does not hold") {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        CAPTURE(which);
        const HANDLE saved = GetStdHandle(which);
        // A value the parent named without handing the handle over: the next file opened may
        // get it.
        TempFolder folder;
        const HANDLE gone = CreateFileW((folder.path() / L"gone").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(gone != INVALID_HANDLE_VALUE);
        CloseHandle(gone);
        SetStdHandle(which, gone);
        openMissingStandardStreams();
        const HANDLE now = GetStdHandle(which);
        const std::string catalogue = catalogueAfterSaying([&] {
            DWORD written = 0;
            WriteFile(GetStdHandle(which), said.data(), DWORD(said.size()), &written, nullptr);
        });
        SetStdHandle(which, saved);
        CHECK(catalogue.find(said) == std::string::npos);
        CHECK(GetFileType(now) == FILE_TYPE_CHAR);
    }
}

#else

TEST_CASE("a closed standard descriptor") {
    struct stat null = {};
    REQUIRE(stat("/dev/null", &null) == 0);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        CAPTURE(fd);
        const int saved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        REQUIRE(saved >= 0);
        close(fd);
        openMissingStandardStreams();
        struct stat now = {};
        const bool open = fstat(fd, &now) == 0;
        const std::string catalogue = catalogueAfterSaying([&] {
            if (::write(fd, said.data(), said.size()) < 0)
                return; // nowhere to say it: as good
        });
        dup2(saved, fd);
        close(saved);
        CHECK(catalogue.find(said) == std::string::npos);
        CHECK(open);
        CHECK(now.st_rdev == null.st_rdev);
    }
}

#endif
