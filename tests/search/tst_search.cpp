// The Search command and the folder walk on real trees, through the window's behaviour on
// plain controls.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "mp3builder.h"
#include "search/searchcommand.h"
#include "search/searchwindow.h"
#include "searchfolders.h"
#include "standinwindow.h"
#include "tags_report/runerror.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Control = WindowControls::Control;
using Text = WindowControls::Text;
using Strings = std::vector<std::string>;

namespace {

const std::string Header = "Machine,Drive,Time\r\n";
const std::string ExitCaption(ExitCommand::ExitCaption);
const std::string ListFull = "ﾘｽﾄ ﾎﾞｯｸｽがいっぱいになりました。検索を中止します。";

// An MP3 file with an ID3v2.3 tag holding title, artist and comment.
void writeTaggedMp3(const std::string& path, const std::string& title,
                    const std::string& artist = "Artist", const std::string& comment = "Comment") {
    mp3::writeFile(path, mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Utf16, title),
                                        mp3::text("TPE1", mp3::Enc::Utf16, artist),
                                        mp3::comment(mp3::Enc::Utf16, "", comment)}) +
                             mp3::frames(4));
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The report's lines after the five header lines, without their line ends.
Strings rowsOf(const std::string& reportPath) {
    std::ifstream in(reportPath, std::ios::binary);
    Strings rows;
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (line.ends_with('\r'))
            line.pop_back();
        if (n >= 5)
            rows.push_back(line);
    }
    return rows;
}

std::string lastField(const std::string& row) {
    return row.substr(row.rfind(',') + 1);
}

bool holdsFiles(const std::string& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file())
            return true;
    }
    return false;
}

using Folders = SearchFolders;

// The search's side of the window and nothing more: the walk and the Search command run on it
// without the real window.
class PlainWindow : public SearchWindow {
public:
    PlainWindow() : cache_(std::make_shared<FolderCache>()), dirs_(cache_), files_(cache_) {
        dirs_.setFollower(&files_);
        files_.setPattern("*.mp3");
    }

    DirList& folderList() override { return dirs_; }
    FileList& fileList() override { return files_; }
    std::string machineName() const override { return "Plain"; }
    std::string driveText() const override { return "c: [/]"; }
    std::string filePattern() const override { return "*.MP3"; }
    void searchBegins() override { events.push_back("begins"); }
    void searchEnds() override { events.push_back("ends"); }
    void pumpEvents() override {
        if (onPump)
            onPump();
    }
    void endPumping() override {}
    void showFoundCount() override { counts.push_back(foundCount); }
    bool stopAsked() const override { return stopAt > 0 && foundCount >= stopAt; }
    void showMessage(const std::string& text) override { events.push_back(text); }
    void endAtOnce(int exitCode) override { events.push_back("end " + std::to_string(exitCode)); }
    void showOpenFailure(const std::string& path, int) override { events.push_back(path); }
    void showTags(const CodePage&, std::string_view title, std::string_view,
                  std::string_view) override {
        titles.emplace_back(title);
    }

    std::unique_ptr<SearchCommand> command;
    // At every pass of the event loop: the walk's, at each folder, and any while it waits.
    std::function<void()> onPump;
    // A stop asked without a pump (the console's Ctrl+C) once this many files were read.
    int32_t stopAt = 0;
    Strings entered;
    Strings events;
    Strings titles;
    std::vector<int32_t> counts;

private:
    std::shared_ptr<FolderCache> cache_;
    DirList dirs_;
    FileList files_;
};

// A file-size limit on this process for a while: the report's next write fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

} // namespace

// The two traced walks: folders entered (each with its pump) and files read, in order,
// with a Cancel (a click, or Escape) delivered at the entry of a given folder.
TEST_CASE("traces") {
    const Strings sabc{"S", "S/A", "S/B", "S/B/C"};
    const struct {
        std::string_view name;
        Strings folders;
        std::string cancelAt;
        bool byEscape;
        Strings entered;
        Strings read;
        std::string listEndsOn;
    } cases[] = {
        {"whole walk",
         sabc,
         "",
         false,
         {"S", "S/B", "S/B/C", "S/A"},
         {"S/B/C", "S/B", "S/A", "S"},
         "S"},
        {"cancel at C", sabc, "S/B/C", false, {"S", "S/B", "S/B/C"}, {"S/B/C"}, "S/B/C"},
        {"Escape at C", sabc, "S/B/C", true, {"S", "S/B", "S/B/C"}, {"S/B/C"}, "S/B/C"},
        {"cancel at D",
         {"S", "S/A", "S/B", "S/B/C", "S/B/C/D"},
         "S/B/C/D",
         false,
         {"S", "S/B", "S/B/C", "S/B/C/D"},
         {"S/B/C/D", "S"},
         "S"},
        {"cancel at the start", sabc, "S", false, {"S"}, {}, "S"},
        {"cancel one level down", sabc, "S/B", false, {"S", "S/B"}, {}, "S/B"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        for (const std::string& folder : c.folders) {
            fs::create_directories(f.tree + '/' + folder);
            writeTaggedMp3(f.tree + '/' + folder + '/' + fs::path(folder).filename().string() +
                               ".mp3",
                           folder);
        }
        StandInWindow w({f.tree});
        w.main.folderList().setPath(f.tree + "/S");
        Strings seen;
        w.main.searchCommand().walk().pump = [&] {
            const std::string folder = w.main.folderList().path().substr(f.tree.size() + 1);
            seen.push_back(folder);
            if (folder == c.cancelAt && c.byEscape) {
                // Escape reaches the window only while the search takes it.
                CHECK(w.controls.escapeTaken);
                w.main.escapePressed();
            } else if (folder == c.cancelAt) {
                w.main.cmdExitClick();
            }
        };
        w.main.cmdSearchClick();

        CHECK(seen == c.entered);
        Strings files;
        for (const std::string& row : rowsOf(f.work + "/Default-c.csv")) {
            const std::string path = lastField(row).substr(f.tree.size() + 1);
            files.push_back(path.substr(0, path.rfind('/')));
        }
        CHECK(files == c.read);
        CHECK(w.main.foundCount == int32_t(c.read.size()));
        CHECK(w.main.folderList().path() == f.tree + '/' + c.listEndsOn);
        CHECK(w.main.fileList().path() == w.main.folderList().path());
        // Done, stopped or not.
        CHECK(w.controls.hidden.count(Control::Search) == 1);
        CHECK(w.controls.texts[Text::ExitCaption] == ExitCaption);
        CHECK(w.main.searchFlag == (c.cancelAt.empty() ? -1 : 0));
        CHECK(w.endCodes.empty());
        CHECK(w.controls.messages.empty());
    }
}

TEST_CASE("wholeSearchReportAndWindow") {
    Folders f;
    fs::create_directories(f.tree + "/music/Ünï");
    writeTaggedMp3(f.tree + "/b.mp3", "Title B", "Artist B", "");
    writeTaggedMp3(f.tree + "/music/Ünï/a.MP3", "ノラクの歌", "アーティスト",
                   "コメント, quoted \"x\"");
    // Opens, but carries no tag: the failure row.
    mp3::writeFile(f.tree + "/music/tagless.mp3", mp3::frames(4));
    // Not MPEG audio: counted, no row, its path in the machine-name box.
    mp3::writeFile(f.tree + "/music/text.mp3", "just text");
    mp3::writeFile(f.tree + "/music/skip.txt", "not matched");

    StandInWindow w({f.tree});
    w.controls.texts[Text::MachineName] = "PC1";
    w.main.cmdSearchClick();

    const std::string report = readAll(f.work + "/PC1-c.csv");
    CHECK(report.starts_with(Header + "PC1,c,"));
    CHECK(report.find("\r\n\r\nArtist,Title,FileName,Comment,PathName\r\n\r\n") !=
          std::string::npos);
    const Strings expected{
        "アーティスト,ノラクの歌,(a.MP3),\"コメント, quoted \"\"x\"\"\"," + f.tree +
            "/music/Ünï/a.MP3",
        " , , , , ",
        "Artist B,Title B,(b.mp3),," + f.tree + "/b.mp3",
    };
    CHECK(rowsOf(f.work + "/PC1-c.csv") == expected);
    CHECK(report.ends_with("\r\n"));

    CHECK(w.main.foundCount == 4);
    CHECK(w.controls.texts[Text::FoundCount] == " 4個発見   ");
    CHECK(w.controls.texts[Text::Title] == "Title Title B");
    CHECK(w.controls.texts[Text::Artist] == "Artist Artist B");
    CHECK(w.controls.texts[Text::Comment] == "Comment ");
    CHECK(w.controls.texts[Text::MachineName] == f.tree + "/music/text.mp3");
    CHECK(w.controls.hidden.count(Control::Search) == 1);
    CHECK(w.controls.locked.count(Control::DirList) == 0);
    CHECK(w.controls.locked.count(Control::DriveList) == 0);
    CHECK(w.controls.texts[Text::ExitCaption] == ExitCaption);
    CHECK(w.main.fileList().pattern() == "*.MP3");
    CHECK(w.main.folderList().path() == f.tree);
}

// Opening folders, by click or by keys, leaves the last catalogue byte for byte as it was
// (or absent); only a search replaces it.
TEST_CASE("highlightedFolderIsOnlyOpened") {
    for (const bool earlierCatalogue : {true, false}) {
        CAPTURE(earlierCatalogue);
        Folders f;
        fs::create_directories(f.tree + "/sub/deeper");
        writeTaggedMp3(f.tree + "/sub/x.mp3", "X");
        const std::string catalogue = f.work + "/Default-c.csv";
        const std::string earlier = "Machine,Drive,Time\r\nDefault,c,9:00:00\r\n\r\n"
                                    "Artist,Title,FileName,Comment,PathName\r\n\r\n"
                                    "A,T,(f.mp3),C,/f.mp3\r\n";
        if (earlierCatalogue)
            mp3::writeFile(catalogue, earlier);
        StandInWindow w({f.tree});
        w.main.folderList().setListIndex(0);
        w.main.cmdSearchClick();
        CHECK(w.main.folderList().path() == f.tree + "/sub");
        // Into "deeper" and back up by keys, as a user browses: the arrows move the highlight,
        // Enter presses Search.
        w.main.folderList().takeHighlight(0);
        w.main.enterPressed();
        CHECK(w.main.folderList().path() == f.tree + "/sub/deeper");
        w.main.folderList().takeHighlight(-2);
        w.main.enterPressed();
        CHECK(w.main.folderList().path() == f.tree + "/sub");
        CHECK(w.main.fileList().listCount() == 1);
        CHECK(fs::exists(catalogue) == earlierCatalogue);
        if (earlierCatalogue)
            CHECK(readAll(catalogue) == earlier);
        CHECK(!w.main.searchCommand().report().isOpen());
        CHECK(w.main.foundCount == 0);
        CHECK(w.controls.texts[Text::ExitCaption] == ExitCaption);
        CHECK(w.controls.hidden.count(Control::Search) == 0);
        // The next click searches the folder just opened and rewrites the report.
        w.main.cmdSearchClick();
        const Strings rows = rowsOf(catalogue);
        REQUIRE(rows.size() == 1);
        CHECK(lastField(rows[0]) == f.tree + "/sub/x.mp3");
        CHECK(w.controls.hidden.count(Control::Search) == 1);
    }
}

// A refused machine name, or a report the system cannot create: the message says which
// (the whole path of the report: started from a menu, nobody knows the current folder).
// A FIFO in the report's place neither freezes the window nor gets the rows.
TEST_CASE("reportThatCannotBeCreatedKeepsTheWindowReady") {
    const struct {
        std::string_view name;
        std::string machine;
        std::string named;
        bool fifo; // else a folder in the report's place
    } cases[] = {
        {"refused name", "a/b", "a/b", false},
        {"cannot be created", "Default", "/work/Default-c.csv", false},
        {"planted FIFO", "Default", "/work/Default-c.csv", true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        writeTaggedMp3(f.tree + "/x.mp3", "X");
        const std::string inTheWay = f.work + "/Default-c.csv";
        if (c.fifo)
            REQUIRE(mkfifo(inTheWay.c_str(), 0666) == 0);
        else
            REQUIRE(fs::create_directories(inTheWay));
        StandInWindow w({f.tree});
        w.controls.texts[Text::MachineName] = c.machine;
        alarm(30); // a window frozen at the FIFO ends the test instead of hanging it
        w.main.cmdSearchClick();
        alarm(0);
        REQUIRE(w.controls.messages.size() == 1);
        const std::string expected =
            c.named.starts_with('/') ? f.base().string() + c.named : c.named;
        INFO(w.controls.messages[0]);
        CHECK(w.controls.messages[0].find("「" + expected + "」") != std::string::npos);
        CHECK(w.main.foundCount == 0);
        CHECK(w.controls.hidden.count(Control::Search) == 0);
        CHECK(w.controls.texts[Text::ExitCaption] == ExitCaption);
        CHECK(w.endCodes.empty());
        CHECK(!holdsFiles(f.work));
    }
}

TEST_CASE("fullListStopsTheSearchWithoutReadingTwice") {
    Folders f;
    // S has subfolders A and B; B holds one file more than a list can hold.
    fs::create_directories(f.tree + "/S/A");
    fs::create_directories(f.tree + "/S/B");
    writeTaggedMp3(f.tree + "/S/A/a.mp3", "A");
    writeTaggedMp3(f.tree + "/S/s.mp3", "S");
    const std::string b = f.tree + "/S/B/";
    for (int i = 0; i < FileList::Capacity + 1; ++i) {
        const int fd = ::open((b + std::to_string(i) + ".mp3").c_str(), O_CREAT | O_WRONLY, 0644);
        REQUIRE(fd >= 0);
        ::close(fd);
    }
    StandInWindow w({f.tree});
    w.main.folderList().setPath(f.tree + "/S");
    w.main.cmdSearchClick();
    CHECK(w.controls.messages == Strings{ListFull});
    CHECK(w.endCodes.empty());
    // The move into B failed in S's own call: nothing was read, A never entered.
    CHECK(w.main.foundCount == 0);
    CHECK(rowsOf(f.work + "/Default-c.csv").empty());
    CHECK(w.main.searchFlag == 0);
    CHECK(w.controls.hidden.count(Control::Search) == 1);
    CHECK(w.controls.texts[Text::ExitCaption] == ExitCaption);
}

// Errors of a running search other than a full list end the program with status 1, the
// report closed with the rows written before.
TEST_CASE("errorsEndTheProgram") {
    for (const bool writeFails : {false, true}) {
        CAPTURE(writeFails);
        Folders f;
        for (const char* name : {"a", "b", "c"})
            fs::create_directories(f.tree + '/' + name);
        writeTaggedMp3(f.tree + "/c/1.mp3", "One");
        writeTaggedMp3(f.tree + "/b/2.mp3", "Two");
        StandInWindow w({f.tree});
        // A folder the read-ahead listed before it went would still be walked as it was seen.
        w.main.searchCommand().setReadAhead(writeFails);
        std::optional<FileSizeLimit> limit;
        bool reportOpenAtEnd = true;
        w.main.setProcessEnd([&](int code) {
            w.endCodes.push_back(code);
            reportOpenAtEnd = w.main.searchCommand().report().isOpen();
        });
        w.main.searchCommand().walk().pump = [&] {
            if (w.main.folderList().path() != f.tree + "/c")
                return;
            if (writeFails) {
                // Room for the first row only.
                const std::string firstRow =
                    "Artist,One,(1.mp3),Comment," + f.tree + "/c/1.mp3\r\n";
                limit.emplace(fs::file_size(f.work + "/Default-c.csv") + firstRow.size() + 10);
                return;
            }
            // "b", walked next, goes while "c" is walked.
            fs::remove_all(f.tree + "/b");
        };
        w.main.cmdSearchClick();
        limit.reset();
        REQUIRE(w.controls.messages.size() == 1);
        INFO(w.controls.messages[0]);
        CHECK(w.controls.messages[0].find(writeFails ? RunError::reasonText(EFBIG)
                                                     : f.tree + "/b") != std::string::npos);
        CHECK(w.endCodes == std::vector<int>{1});
        CHECK(!reportOpenAtEnd);
        const Strings rows = rowsOf(f.work + "/Default-c.csv");
        CHECK((rows.empty() ? std::string() : rows[0].substr(0, 13)) == "Artist,One,(1");
    }
}

// The walk and the Search command on their interface alone: folders entered, files read
// and counted, one search however often Search is asked for meanwhile.
TEST_CASE("searchOnItsInterface") {
    Folders f;
    for (const char* name : {"A", "B"}) {
        fs::create_directories(f.tree + "/S/" + name);
        writeTaggedMp3(f.tree + "/S/" + name + '/' + name + ".mp3", name);
    }
    writeTaggedMp3(f.tree + "/S/s.mp3", "s");
    PlainWindow pw;
    pw.folderList().setPath(f.tree + "/S");
    pw.command = std::make_unique<SearchCommand>(pw);
    // The folders the walk enters, each with its pump; on a busy machine the window also takes
    // input while the walk waits for a file.
    pw.command->walk().pump = [&] {
        pw.entered.push_back(pw.folderList().path());
        pw.pumpEvents();
    };
    pw.onPump = [&] { pw.command->click(); };
    pw.command->click();
    CHECK(pw.entered == Strings{f.tree + "/S", f.tree + "/S/B", f.tree + "/S/A"});
    CHECK(pw.titles == Strings{"B", "A", "s"});
    CHECK(pw.counts == std::vector<int32_t>{1, 2, 3});
    CHECK(pw.events == Strings{"begins", "ends"});
    CHECK(pw.fileList().pattern() == "*.MP3");
    CHECK(rowsOf(f.work + "/Plain-c.csv").size() == 3);
}

// A stop asked without an event pump (Ctrl+C in the console) is seen between two files of one
// folder, with the read-ahead and without it: no further file is read, the rows stay whole.
TEST_CASE("stopAskedBetweenTwoFiles") {
    Folders f;
    fs::create_directories(f.tree + "/S");
    for (int i = 0; i < 10; ++i)
        writeTaggedMp3(f.tree + "/S/" + std::to_string(i) + ".mp3", std::to_string(i));
    for (const bool readAhead : {false, true}) {
        CAPTURE(readAhead);
        PlainWindow pw;
        pw.folderList().setPath(f.tree + "/S");
        pw.command = std::make_unique<SearchCommand>(pw);
        pw.command->setReadAhead(readAhead);
        pw.stopAt = 3;
        pw.command->click();
        CHECK(pw.titles == Strings{"0", "1", "2"});
        CHECK(pw.events == Strings{"begins", "ends"});
        CHECK(rowsOf(f.work + "/Plain-c.csv").size() == 3);
    }
}

TEST_CASE("realTreeOddities") {
    Folders f;
    // A link back to the root, a deep chain, folders named like MP3 files, and file names
    // with commas, quotes, blanks at either end, Japanese and bytes that are not UTF-8.
    REQUIRE(::symlink(f.tree.c_str(), (f.tree + "/loop").c_str()) == 0);
    std::string deep = f.tree;
    for (int i = 0; i < 300; ++i)
        deep += "/d";
    REQUIRE(fs::create_directories(deep));
    writeTaggedMp3(deep + "/deep.mp3", "Deep");
    REQUIRE(fs::create_directories(f.tree + "/album.mp3/inner.MP3"));
    for (const std::string name : {"a,b.mp3", "say \"hi\".mp3", " blank .mp3", "歌.mp3"})
        writeTaggedMp3(f.tree + "/album.mp3/" + name, name);
    mp3::writeFile(f.tree + "/album.mp3/caf\xE9.mp3", mp3::frames(4));
    // Names that are not UTF-8 are walked and read like any other.
    const std::string latin1Folder = f.tree + "/d\xE9j\xE0";
    REQUIRE(mkdir(latin1Folder.c_str(), 0755) == 0);
    mp3::writeFile(latin1Folder + "/x.mp3", mp3::frames(4));

    StandInWindow w({f.tree});
    int folders = 0;
    w.main.searchCommand().walk().pump = [&] { ++folders; };
    w.main.cmdSearchClick();
    CHECK(w.controls.messages.empty());
    CHECK(folders == 1 + 300 + 3); // the link is no folder of the walk
    CHECK(w.main.foundCount == 7);
    const std::string album = f.tree + "/album.mp3/";
    const Strings expected{
        // The walk goes from the last subfolder to the first: "d\xE9j\xE0", "d", "album.mp3".
        " , , , , ",
        "Artist,Deep,(deep.mp3),Comment," + deep + "/deep.mp3",
        "Artist, blank .mp3,( blank .mp3),Comment," + album + " blank .mp3",
        "Artist,\"a,b.mp3\",\"(a,b.mp3)\",Comment,\"" + album + "a,b.mp3\"",
        " , , , , ", // "caf\xE9.mp3", untagged
        "Artist,\"say \"\"hi\"\".mp3\",\"(say \"\"hi\"\".mp3)\",Comment,\"" + album +
            "say \"\"hi\"\".mp3\"",
        "Artist,歌.mp3,(歌.mp3),Comment," + album + "歌.mp3",
    };
    CHECK(rowsOf(f.work + "/Default-c.csv") == expected);
    CHECK(w.controls.texts[Text::MachineName] == "Default");
}

TEST_CASE("filesAddedAfterTheFolderWasOpenedAreSearched") {
    Folders f;
    writeTaggedMp3(f.tree + "/early.mp3", "Early");
    StandInWindow w({f.tree});
    CHECK(w.main.fileList().listCount() == 1);
    writeTaggedMp3(f.tree + "/late.mp3", "Late");
    fs::remove(f.tree + "/early.mp3");
    w.main.cmdSearchClick();
    CHECK(w.main.foundCount == 1);
    const Strings rows = rowsOf(f.work + "/Default-c.csv");
    REQUIRE(rows.size() == 1);
    CHECK(rows[0].starts_with("Artist,Late,(late.mp3),"));
}

TEST_CASE("aWideFolderIsReadOncePerVisit") {
    Folders f;
    constexpr int Width = 300;
    for (int i = 0; i < Width; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/wide/%03d", i);
        REQUIRE(fs::create_directories(f.tree + name));
        writeTaggedMp3(f.tree + name + "/x.mp3", "x");
    }
    // A folder changed within the clock tick of its reading is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StandInWindow w({f.tree});
    // The lists' own reading: the read-ahead lists every folder once by its making.
    w.main.searchCommand().setReadAhead(false);
    const long atStart = w.main.folderCache().reads();
    w.main.cmdSearchClick();
    CHECK(w.main.foundCount == Width);
    // The walk comes back to "wide" after each of its subfolders; it is read once.
    CHECK(w.main.folderCache().reads() - atStart == 1 + Width);
}

TEST_CASE("unreadableFolderIsPassedBy") {
    if (geteuid() == 0) {
        MESSAGE("skipped: root reads every folder; the search_as_user run covers this");
        return;
    }
    Folders f;
    REQUIRE(fs::create_directories(f.tree + "/closed/inner"));
    REQUIRE(fs::create_directories(f.tree + "/open"));
    fs::permissions(f.tree + "/closed", fs::perms::none);
    StandInWindow w({f.tree});
    Strings entered;
    w.main.searchCommand().walk().pump = [&] { entered.push_back(w.main.folderList().path()); };
    w.main.cmdSearchClick();
    fs::permissions(f.tree + "/closed", fs::perms::owner_all);
    CHECK(w.controls.messages.empty());
    CHECK(entered == Strings{f.tree, f.tree + "/open"});
}
