// The window's state and handlers on plain controls, on real folder trees.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "lists/folderpath.h"
#include "mp3builder.h"
#include "search/dirsearch.h"
#include "search/searchcommand.h"
#include "searchfolders.h"
#include "standinwindow.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;
using Control = WindowControls::Control;
using Text = WindowControls::Text;

namespace {

const std::string ExitCaption(ExitCommand::ExitCaption);
const std::string CancelCaption(ExitCommand::CancelCaption);

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).put('\n');
}

void taggedMp3(const fs::path& path, const std::string& title) {
    fs::create_directories(path.parent_path());
    mp3::writeFile(path,
                   mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Latin1, title)}) + mp3::frames(4));
}

std::vector<std::string> reportRows(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> rows;
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n >= 5)
            rows.push_back(line);
    }
    return rows;
}

// A tree to browse, and a folder for the report as the current folder. The root as the lists
// write paths (on Windows with the drive letter in lower case).
struct Trees : SearchFolders {
    Trees() : root(cleanPath(tree)) {
        fs::create_directories(root / "music" / "b");
        fs::create_directories(root / "music" / "A");
        touch(root / "top.mp3");
        touch(root / "music" / "one.MP3");
        touch(root / "music" / "two.mp3");
        touch(root / "music" / "notes.txt");
    }

    fs::path root;
};

} // namespace

TEST_CASE("load opens drive c's root with the mp3 pattern, and writes nothing on the window") {
    Trees t;
    StandInWindow w({t.root.string()});
    CHECK(w.main.folderList().path() == t.root.string());
    CHECK(w.main.folderList().listIndex() == -1);
    CHECK(w.main.fileList().path() == t.root.string());
    CHECK(w.main.fileList().pattern() == "*.mp3");
    REQUIRE(w.main.fileList().listCount() == 1);
    CHECK(w.main.fileList().list(0) == "top.mp3");
    CHECK(w.main.searchFlag == 0);
    CHECK(w.main.foundCount == 0);
    CHECK(w.controls.texts == StandInControls().texts);
    CHECK(w.controls.hidden.empty());
    CHECK(w.controls.locked.empty());
    CHECK(w.controls.messages.empty());
    CHECK(w.endCodes.empty());
}

TEST_CASE("load that cannot open drive c shows why and ends the program with 1") {
    Trees t;
    StandInWindow w({(t.root / "gone").string()});
    REQUIRE(w.controls.messages.size() == 1);
    CHECK(w.controls.messages[0].find((t.root / "gone").string()) != std::string::npos);
    CHECK(w.endCodes == std::vector<int>{1});
}

TEST_CASE("the file list follows the folder list, and the pattern box gives its pattern") {
    Trees t;
    StandInWindow w({t.root.string()});
    w.main.folderList().setPath((t.root / "music").string());
    CHECK(w.main.fileList().path() == (t.root / "music").string());
    REQUIRE(w.main.fileList().listCount() == 2);
    CHECK(w.main.fileList().list(0) == "one.MP3");
    // Subfolders in name order, ignoring case.
    REQUIRE(w.main.folderList().listCount() == 2);
    CHECK(w.main.folderList().list(0) == (t.root / "music" / "A").string());
    CHECK(w.main.folderList().list(1) == (t.root / "music" / "b").string());

    w.controls.texts[Text::Pattern] = "*.TXT";
    w.main.txtSearchSpecChange();
    REQUIRE(w.main.fileList().listCount() == 1);
    CHECK(w.main.fileList().list(0) == "notes.txt");
}

TEST_CASE("opening the open folder changes nothing; a subfolder and an ancestor open") {
    Trees t;
    StandInWindow w({t.root.string()});
    DirList& dirs = w.main.folderList();
    int changes = 0;
    const auto handler = dirs.onChange;
    dirs.onChange = [&] {
        ++changes;
        handler();
    };
    w.main.dirListOpen();
    CHECK(changes == 0);
    CHECK(dirs.path() == t.root.string());

    dirs.setListIndex(0);
    w.main.dirListOpen();
    CHECK(changes == 1);
    CHECK(dirs.path() == (t.root / "music").string());
    CHECK(w.main.fileList().path() == dirs.path());
    dirs.setListIndex(-2);
    w.main.dirListOpen();
    CHECK(changes == 2);
    CHECK(dirs.path() == t.root.string());
    CHECK(w.controls.messages.empty());
}

// An error of a browsing action shows its message and the window goes on, both lists where
// they were and no search begun.
TEST_CASE("browsing errors leave the window going") {
    Trees t;
    static TempFolder crowd; // more matching files than a list holds, made once
    const fs::path base = cleanPath(crowd.path().string());
    fs::create_directories(base / "gone");
    touch(base / "top.mp3");
    const char* folder = "gone";
    SUBCASE("a folder removed since it was listed") {}
#ifndef _WIN32 // 32,768 files take minutes under Wine; the list's limit is the same code there
    SUBCASE("a folder with more files than the list holds") {
        folder = "full";
        if (!fs::exists(base / "full")) {
            fs::create_directories(base / "full");
            for (int i = 0; i <= FileList::Capacity; ++i)
                std::ofstream(base / "full" / (std::to_string(i) + ".mp3"));
        }
    }
#endif
    StandInWindow w({base.string()});
    w.main.folderList().setListIndex(
        std::string(folder) == "full" ? 0 : w.main.folderList().listCount() - 1);
    fs::remove_all(base / "gone");
    w.main.dirListOpen();

    REQUIRE(w.controls.messages.size() == 1);
    CHECK(w.controls.messages[0].find((base / folder).string()) != std::string::npos);
    CHECK(w.endCodes.empty());
    CHECK(w.main.folderList().path() == base.string());
    CHECK(w.main.fileList().path() == base.string());
    CHECK(w.main.fileList().listCount() == 1);
    CHECK(w.controls.hidden.empty());
    CHECK(w.controls.locked.empty());
    CHECK(w.main.exitCommand().caption() == ExitCaption);
    CHECK(!w.main.searchCommand().report().isOpen());
}

TEST_CASE("a drive whose root cannot be opened falls back to the folder's drive silently") {
    Trees t;
    fs::create_directories(t.root / "other");
    StandInWindow w(
        {t.root.string(), (t.root / "no-such-volume").string(), (t.root / "music").string()});
    w.main.folderList().setPath((t.root / "other").string());

    w.main.driveList().pick(1); // as the user picks drive d
    w.main.drvListChange();
    CHECK(w.main.driveList().listIndex() == 0);
    // Back on drive c, whose root the nested drive change then opened.
    CHECK(w.main.folderList().path() == t.root.string());
    CHECK(w.main.fileList().path() == t.root.string());

    w.main.driveList().pick(2);
    w.main.drvListChange();
    CHECK(w.main.folderList().path() == (t.root / "music").string());
    CHECK(w.controls.messages.empty());
    CHECK(w.endCodes.empty());
}

TEST_CASE("two failing drives in a row: one write back, no loop") {
    Trees t;
    const fs::path cRoot = t.root / "music";
    StandInWindow w({cRoot.string(), (t.root / "gone").string()});
    CHECK(w.main.folderList().path() == cRoot.string());
    // Drive c's root disappears under the open list: both roots now fail.
    fs::rename(cRoot, t.root / "moved");
    int driveChanges = 0;
    const auto handler = w.main.driveList().onChange;
    w.main.driveList().onChange = [&] {
        ++driveChanges;
        handler();
    };
    w.main.driveList().pick(1);
    w.main.drvListChange();
    CHECK(w.main.driveList().listIndex() == 0);
    CHECK(driveChanges == 1); // the write back to c; no further change, no loop
    CHECK(w.main.folderList().path() == cRoot.string());
    CHECK(w.controls.messages.empty());
    CHECK(w.endCodes.empty());
}

// During a search: Cancel in place of Exit, the lists and the machine name locked, Escape
// taken, a second request refused. Afterwards all undone, Search hidden for good and the focus
// back where it was (Search itself being hidden: the folder list).
TEST_CASE("the controls during and after a search") {
    Trees t;
    taggedMp3(t.root / "music" / "b" / "1.mp3", "One");
    const struct {
        Control before;
        Control during;
        Control after;
    } cases[] = {
        {Control::Search, Control::Search, Control::DirList},
        {Control::DirList, Control::Search, Control::DirList},
        {Control::DriveList, Control::Search, Control::DriveList},
        {Control::MachineName, Control::MachineName, Control::MachineName},
        {Control::Other, Control::Search, Control::DirList},
    };
    for (const auto& c : cases) {
        CAPTURE(int(c.before));
        StandInWindow w({t.root.string()});
        w.controls.focusOn = c.before;
        int pumps = 0;
        w.main.searchCommand().walk().pump = [&] {
            ++pumps;
            CHECK(w.controls.texts[Text::ExitCaption] == CancelCaption);
            CHECK(w.controls.locked ==
                  std::set<Control>{Control::DriveList, Control::DirList, Control::MachineName});
            CHECK(w.controls.escapeTaken);
            CHECK(w.controls.focusOn == c.during);
            CHECK(w.controls.hidden.empty());
            // A second request would empty the report being written.
            w.main.cmdSearchClick();
            w.main.enterPressed();
        };
        w.main.cmdSearchClick();
        CHECK(pumps == 4);             // the root, music, its A and b
        CHECK(w.main.foundCount == 4); // three of them not MPEG audio: counted, no row
        CHECK(reportRows(fs::path(t.work) / "Default-c.csv").size() == 1);
        CHECK(w.controls.texts[Text::ExitCaption] == ExitCaption);
        CHECK(w.controls.locked.empty());
        CHECK(!w.controls.escapeTaken);
        CHECK(w.controls.focusOn == c.after);
        CHECK(w.controls.hidden == std::set<Control>{Control::Search});
        CHECK(w.controls.texts[Text::FoundCount] == " 4個発見   ");
        CHECK(w.controls.texts[Text::Title] == "Title One");
        CHECK(w.controls.texts[Text::MachineName] == (t.root / "top.mp3").string());

        // One search per start: Search, by click or by Enter, is refused from now on.
        fs::remove(fs::path(t.work) / "Default-c.csv");
        w.main.cmdSearchClick();
        w.main.enterPressed();
        CHECK(!fs::exists(fs::path(t.work) / "Default-c.csv"));
        CHECK(w.controls.messages.empty());
        CHECK(w.endCodes.empty());
    }
}

TEST_CASE("Exit and Escape during a search only stop it; outside one Exit ends and Escape does "
          "nothing") {
    Trees t;
    taggedMp3(t.root / "music" / "A" / "1.mp3", "One");
    taggedMp3(t.root / "music" / "b" / "2.mp3", "Two");
    for (const bool byEscape : {false, true}) {
        CAPTURE(byEscape);
        StandInWindow w({t.root.string()});
        w.main.escapePressed();
        CHECK(w.endCodes.empty());
        int pumps = 0;
        w.main.searchCommand().walk().pump = [&] {
            if (++pumps == 2)
                byEscape ? w.main.escapePressed() : w.main.cmdExitClick();
        };
        w.main.cmdSearchClick();
        CHECK(pumps == 2);
        CHECK(w.main.searchFlag == 0);
        CHECK(w.endCodes.empty());
        CHECK(w.main.exitCommand().caption() == ExitCaption);
        w.main.escapePressed();
        CHECK(w.endCodes.empty());
        w.main.cmdExitClick();
        CHECK(w.endCodes == std::vector<int>{0});
    }
}

TEST_CASE("closing the window during a search ends at once, with the rows written so far") {
    Trees t;
    taggedMp3(t.root / "music" / "b" / "1.mp3", "One");
    taggedMp3(t.root / "top.mp3", "Top");
    StandInWindow w({t.root.string()});
    bool reportOpenAtEnd = true;
    w.main.setProcessEnd([&](int code) {
        w.endCodes.push_back(code);
        reportOpenAtEnd = w.main.searchCommand().report().isOpen();
    });
    w.main.searchCommand().walk().pump = [&] {
        if (w.main.folderList().path() == (t.root / "music" / "A").string())
            w.main.unload();
    };
    w.main.cmdSearchClick();
    REQUIRE(!w.endCodes.empty());
    CHECK(w.endCodes[0] == 0);
    CHECK(!reportOpenAtEnd);
    CHECK(reportRows(fs::path(t.work) / "Default-c.csv").size() == 1);
}

#if defined(_WIN32)
namespace {

// Makes the folders of `path` below `root` through the long-path form, which takes each name as
// it stands; std::filesystem cannot climb such a path.
void makeFoldersAsNamed(const std::string& root, const std::string& path) {
    for (size_t at = path.find('\\', root.size() + 1); at != std::string::npos;
         at = path.find('\\', at + 1))
        CreateDirectoryW(longPathOf(path.substr(0, at)).c_str(), nullptr);
}

// Removes what such names hold, as std::filesystem through the plain form cannot.
void removeAsNamed(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeAsNamed(path + L"\\" + name);
            else
                DeleteFileW((path + L"\\" + name).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

} // namespace

// Names the plain form of a path changes: it drops a trailing dot or blank (the folder is then
// not found) and takes "con.mp3" for the console. Listed, entered and read as listed, each
// file's row names it so.
TEST_CASE("names the plain form would change are searched as listed") {
    Trees t;
    const std::string root = t.root.string();
    const std::vector<std::string> names = {
        "con.mp3",
        "aux.mp3",
        "nul.mp3",
        "prn.mp3",
        "com1.mp3",
        "lpt1.mp3",
        "ドット\\in dot.mp3",
        "ドット.\\in dot.mp3",
        "空白 \\in blank.mp3",
        "ドット.\\末尾. \\nul.mp3",
    };
    const CodePage page = CodePage::system();
    std::vector<std::string> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = root + "\\" + names[i];
        const std::string title = std::to_string(i) + ". title";
        makeFoldersAsNamed(root, path);
        mp3::writeFile(longPathOf(path),
                       mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Latin1, title)}) +
                           mp3::frames(4));
        const std::string name = names[i].substr(names[i].rfind('\\') + 1);
        expected.push_back(page.fromText("," + title + ",(" + name + "),," + path + "\r"));
    }

    StandInWindow w({root});
    w.main.cmdSearchClick();
    const std::vector<std::string> rows = reportRows(fs::path(t.work) / "Default-c.csv");
    const auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        std::string all;
        for (const std::string& line : lines)
            all += line + '\n';
        return all;
    };
    CHECK(sorted(rows) == sorted(expected));
    CHECK(w.main.foundCount == int(names.size()) + 3); // and top, one and two, no MPEG audio
    CHECK(w.controls.messages.empty());
    removeAsNamed(longPathOf(root).wstring());
}
#endif

// Setting a text costs a layout nobody would see while the window does not draw: the texts
// wait for the next drawing, and a failed path reaches the machine-name box before the user's
// input does.
TEST_CASE("texts wait for the next drawing; the machine name for the user's input") {
    Trees t;
    StandInWindow w({t.root.string()});
    int inputs = 0;
    w.controls.onInput = [&] { ++inputs; };
    w.main.pumpEvents(); // the first pass draws and takes input
    CHECK(inputs == 1);
    CHECK(!w.controls.drawing);

    w.main.showTags(CodePage::system(), "T", "A", "C");
    w.main.showOpenFailure("/x/broken.mp3", 0);
    w.main.foundCount = 7;
    w.main.showFoundCount();
    const auto shown = StandInControls().texts;
    CHECK(w.controls.texts == shown);

    w.main.machineNameInput();
    CHECK(w.controls.texts[Text::MachineName] == "/x/broken.mp3");
    CHECK(w.controls.texts[Text::Title] == "Title");

    w.main.endPumping();
    CHECK(w.controls.drawing);
    CHECK(w.controls.texts[Text::Title] == "Title T");
    CHECK(w.controls.texts[Text::Artist] == "Artist A");
    CHECK(w.controls.texts[Text::Comment] == "Comment C");
    CHECK(w.controls.texts[Text::FoundCount] == " 7個発見   ");
}

TEST_CASE("Exit and closing the window end the program when no search runs") {
    Trees t;
    StandInWindow exit({t.root.string()});
    exit.main.cmdExitClick();
    CHECK(exit.endCodes == std::vector<int>{0});
    StandInWindow close({t.root.string()});
    close.main.unload();
    CHECK(close.endCodes == std::vector<int>{0});
}
