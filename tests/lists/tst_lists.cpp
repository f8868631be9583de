// The three browsing lists on real folder trees made in temporary folders.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "lists/folderpath.h"
#include "lists/volumes.h"
#include "tags_report/pathseparator.h"
#include "tags_report/runerror.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// `path` with the system's separator: the tests write "/".
std::string native(std::string path) {
    // Replaces every '/' with PathSeparator, so on Windows "/sub/deeper" becomes "\sub\deeper";
    // where PathSeparator is '/', the text comes back unchanged.
    std::replace(path.begin(), path.end(), '/', PathSeparator);
    return path;
}

// An empty file, made with plain system calls: the capacity tests need tens of thousands.
bool touch(const std::string& path) {
#if defined(_WIN32)
    // Goes through pathOf for the wide path the system call takes. CREATE_ALWAYS empties a file
    // that already exists, and the zero share mode matters only while the handle is open.
    const HANDLE file = CreateFileW(pathOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle is closed at once, so success means both the open and the close worked.
    return file != INVALID_HANDLE_VALUE && CloseHandle(file);
#else
    // Without O_TRUNC an existing file keeps its contents; O_CLOEXEC keeps the descriptor out of
    // any process started later.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
#endif
}

// Makes every missing folder on the way. A folder that already exists counts as success, and
// anything else at the path, such as a file, counts as failure.
bool makeDirs(const std::string& path) {
    std::error_code error;
    fs::create_directories(pathOf(path), error);
    return !error && fs::is_directory(pathOf(path));
}

#if !defined(_WIN32)
// A symbolic link at `link` naming `target` as written. The target need not exist, which the
// broken-link cases rely on.
bool makeLink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

// `count` empty files named <prefix>00000<suffix> and up.
bool makeFiles(const std::string& folder, int count, const char* prefix, const char* suffix) {
    // Room for "/", a short prefix, at least five digits and a short suffix.
    char name[64];
    for (int i = 0; i < count; ++i) {
        // %05d pads to five digits, so names sort in creation order up to 99999: index 7 with
        // prefix "f" and suffix ".mp3" gives "/f00007.mp3".
        std::snprintf(name, sizeof name, "/%s%05d%s", prefix, i, suffix);
        // Stops at the first file that can't be made, and the files made so far stay.
        if (!touch(folder + name))
            return false;
    }
    return true;
}

bool makeFolders(const std::string& folder, int count) {
    char name[32];
    for (int i = 0; i < count; ++i) {
        // Named d00000, d00001 and up, so a test can remove the first one by its name.
        std::snprintf(name, sizeof name, "/d%05d", i);
        // Plain mkdir, unlike makeDirs, fails when the folder already exists.
        if (::mkdir((folder + name).c_str(), 0755) != 0)
            return false;
    }
    return true;
}
#endif

// The RunError number `f` throws, 0 when it throws none.
template <class F> int errorOf(F&& f) {
    // Only RunError is caught; any other exception passes through to doctest and fails the test
    // case.
    try {
        f();
    } catch (const RunError& e) {
        return e.number();
    }
    return 0;
}

// Reads indexes 0 to listCount() - 1, which hold the subfolders as full paths. The negative
// indexes for the open folder and its parents are left out.
Names subfolders(const DirList& dirs) {
    Names out;
    for (int i = 0; i < dirs.listCount(); ++i)
        out.push_back(dirs.list(i));
    return out;
}

// Indexes 0 to listCount() - 1, which hold bare file names without their folder.
Names files(const FileList& list) {
    Names out;
    for (int i = 0; i < list.listCount(); ++i)
        out.push_back(list.list(i));
    return out;
}

// Builds the full paths DirList gives for subfolders: the folder, the separator, then the name.
Names under(const std::string& folder, const Names& names) {
    Names out;
    for (const std::string& name : names)
        out.push_back(folder + PathSeparator + name);
    return out;
}

// Joined with commas and no leading comma: {"a", "b"} gives "a,b", and an empty list gives an
// empty string.
std::string joined(const Names& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ",") + name;
    return out;
}

// A directory list with its file list following it, as the window links them.
struct Lists {
    // cache is declared first, so it is built before dirs and files. Both get the same FolderCache
    // and share what either has read.
    Lists() : cache(std::make_shared<FolderCache>()), dirs(cache), files(cache) {
        // From here on, a path set on dirs also moves files to that folder, as pathWrite checks.
        dirs.setFollower(&files);
        // The handler captures this, so a Lists is used where it was built. The count tells the
        // tests how many moves raised a change.
        dirs.onChange = [this] { ++changes; };
        // "*" makes files show every file until a test sets a narrower pattern.
        files.setPattern("*");
    }

    // Everything a reader of the two lists can see, to show that a failed write moved nothing.
    Names state() const {
        // Path, highlight, file folder, pattern and change count come first, then every subfolder
        // and file. Two snapshots are equal only when nothing a reader can see has moved.
        Names out{"dir " + dirs.path(), "index " + std::to_string(dirs.listIndex()),
                  "files " + files.path(), "pattern " + files.pattern(),
                  "changes " + std::to_string(changes)};
        // The :: is needed because inside the struct the member named files hides the free
        // function of that name.
        for (const Names& more : {subfolders(dirs), ::files(files)})
            out.insert(out.end(), more.begin(), more.end());
        return out;
    }

    std::shared_ptr<FolderCache> cache;
    DirList dirs;
    FileList files;
    // Counts onChange calls from dirs. A test that replaces onChange, as pathWrite does, stops
    // this count.
    int changes = 0;
};

#if !defined(_WIN32)
// Gives folders back their modes, so that the temporary tree can be removed.
class ModeRestorer {
public:
    // ModeRestorer is declared after TempFolder in the tests, so it is destroyed first and sets
    // the modes back before the tree is removed. chmod errors are ignored here.
    ~ModeRestorer() {
        for (const auto& [path, mode] : saved_)
            ::chmod(path.c_str(), mode);
    }
    bool set(const std::string& path, mode_t mode) {
        // Records 0755, not the folder's earlier mode, so every folder passed here ends up
        // readable, enterable and writable by its owner whatever mode the test gave it. The record
        // is kept even when chmod fails.
        saved_.emplace_back(path, 0755);
        return ::chmod(path.c_str(), mode) == 0;
    }

private:
    std::vector<std::pair<std::string, mode_t>> saved_;
};
#endif

// Changes the current folder for as long as it lives.
class CurrentFolder {
public:
    // saved_ is read in the initializer, before the move. If the change throws, no destructor runs
    // and nothing needs to be put back.
    explicit CurrentFolder(const std::string& path) : saved_(fs::current_path()) {
        fs::current_path(pathOf(path));
    }
    ~CurrentFolder() {
        std::error_code ignored;
        // Uses the error_code form so the destructor never throws, even when the saved folder is
        // gone.
        fs::current_path(saved_, ignored);
    }
    // Not copyable, so only one object puts the folder back.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path saved_;
};

} // namespace

TEST_CASE("sortedByNameIgnoringCase") {
    TempFolder tmp;
    const std::string base = nameOf(tmp.path());
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "Delta"})
        REQUIRE(makeDirs(base + PathSeparator + name));
    for (const char* name : {"b.mp3", "A.mp3", "c.MP3", "a2.mp3", "B1.mp3", "_x.mp3"})
        REQUIRE(touch(base + PathSeparator + name));

    Lists l;
    l.dirs.setPath(base);
    // Case is folded before comparing. "Alpha" < "ALPHA2" because "alpha" is a prefix of "alpha2",
    // and "beta" < "Delta" although 'D' sorts before 'b' in plain code units.
    CHECK(subfolders(l.dirs) == under(base, {"Alpha", "ALPHA2", "beta", "Delta", "gamma"}));
    // "_x.mp3" comes first, which shows names fold to small letters: '_' (0x5F) is below 'a'
    // (0x61) but above 'A' (0x41). "A.mp3" precedes "a2.mp3" because '.' (0x2E) is below '2'
    // (0x32).
    CHECK(files(l.files) == Names{"_x.mp3", "A.mp3", "a2.mp3", "b.mp3", "B1.mp3", "c.MP3"});

    // Case folded UTF-16 units first, ties by the exact units, for any pair of these names.
    const Names order{"",   "A",  "a",  "a1",  "a10", "a[", "a_", "Ab", "aB", "ab",
                      "a~", "aÉ", "aé", "a歌", "Z",   "É",  "é",  "歌", "Ａ", "ａ"};
    // Every ordered pair, each name with itself included, must compare as the positions do, so the
    // comparison is irreflexive and consistent over the whole list. Ties: "Ab", "aB" and "ab" all
    // fold to "ab", then order by exact units, 'A' (0x41) before 'a' (0x61). "Z" precedes "É"
    // because 'z' is 0x7A and 'é' is 0xE9. Fullwidth "Ａ" (U+FF21) and "ａ" (U+FF41) fold together
    // and break the tie the same way.
    for (size_t i = 0; i < order.size(); ++i) {
        for (size_t j = 0; j < order.size(); ++j) {
            CAPTURE(order[i]);
            CAPTURE(order[j]);
            CHECK(folderNameLess(order[i], order[j]) == (i < j));
        }
    }
}

#if !defined(_WIN32)
TEST_CASE("showsOnlyWhatAWalkCanUse") {
    TempFolder tmp;
    const std::string base = nameOf(tmp.path()) + native("/top");
    const std::string outside = nameOf(tmp.path()) + native("/outside");
    REQUIRE(makeDirs(base + native("/real")));
    REQUIRE(makeDirs(base + native("/.hidden")));
    REQUIRE(makeDirs(outside + native("/inner")));
    REQUIRE(touch(outside + native("/target.mp3")));
    REQUIRE(touch(base + native("/plain.mp3")));
    REQUIRE(touch(base + native("/.hidden.mp3")));
    // A folder link is never listed, whether it points outside the tree or, as below, at a
    // sibling.
    REQUIRE(makeLink(outside, base + native("/linkedFolder")));
    // A link to an existing file is listed as a file: linkedFile.mp3 in the result.
    REQUIRE(makeLink(outside + native("/target.mp3"), base + native("/linkedFile.mp3")));
    REQUIRE(makeLink(base + native("/real"), base + native("/linkedSibling")));
    // A broken link has nothing behind it and is left out.
    REQUIRE(makeLink(outside + native("/missing.mp3"), base + native("/broken.mp3")));
    // A link to a folder that carries a file-like name is in neither list.
    REQUIRE(makeLink(outside + native("/inner"), base + native("/folderLink.mp3")));
    // A named pipe matches by name but is not a regular file, and is left out.
    REQUIRE(::mkfifo((base + native("/pipe.mp3")).c_str(), 0644) == 0);

    Lists l;
    l.dirs.setPath(base);
    // Only "real" is listed: the dot-named folder and both folder links are left out.
    CHECK(subfolders(l.dirs) == under(base, {"real"}));
    // Only plain.mp3 and the link to an existing file remain. .hidden.mp3, the broken link, the
    // folder link named folderLink.mp3 and the pipe are all dropped.
    CHECK(files(l.files) == Names{"linkedFile.mp3", "plain.mp3"});
}

TEST_CASE("otherVolumesNotListed") {
    // Mount points under "/" are other volumes: a walk of "/" must not enter them.
    struct stat root {};
    // Volumes are told apart by st_dev: a folder whose device differs from that of "/" lies on
    // another mounted file system.
    REQUIRE(::stat("/", &root) == 0);
    Names mounted;
    for (const std::string name : {"/proc", "/sys", "/dev"}) {
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && st.st_dev != root.st_dev)
            mounted.push_back(name);
    }
    // Where none of these is mounted separately, the test has nothing to check.
    if (mounted.empty()) {
        MESSAGE("skipped: no folder under / lies on another volume here");
        return;
    }

    Lists l;
    l.dirs.setPath("/");
    // The root tops its own chain: path and list(-1) both read "/" with no separator added.
    CHECK(l.dirs.path() == "/");
    CHECK(l.dirs.list(-1) == "/");
    const Names shown = subfolders(l.dirs);
    for (const std::string& path : mounted) {
        CAPTURE(path);
        // Each mount point must be absent, whatever else "/" shows.
        CHECK(std::find(shown.begin(), shown.end(), path) == shown.end());
    }
}

// The looks at a folder's entries made on several threads at once list the folder as one
// thread does: the same subfolders, files and closed folders, links and all.
TEST_CASE("looksSpreadOverThreadsListTheSame") {
    TempFolder tmp;
    const std::string base = nameOf(tmp.path()) + native("/top");
    const std::string outside = nameOf(tmp.path()) + native("/outside");
    REQUIRE(makeDirs(outside));
    REQUIRE(touch(outside + native("/target.mp3")));
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        REQUIRE(makeDirs(base + native("/d") + n));
        REQUIRE(touch(base + native("/f") + n + ".mp3"));
        REQUIRE(makeLink(outside, base + native("/linkedFolder") + n));
        REQUIRE(makeLink(outside + native("/target.mp3"), base + native("/linked") + n + ".mp3"));
        REQUIRE(makeLink(outside + native("/missing.mp3"), base + native("/broken") + n + ".mp3"));
    }
    ModeRestorer modes;
    for (int i = 0; i < 5; ++i) {
        REQUIRE(makeDirs(base + native("/locked") + std::to_string(i)));
        REQUIRE(modes.set(base + native("/locked") + std::to_string(i), 0));
    }
    std::atomic<int> threadsUsed{0};
    // Spreads job indexes 0 to count - 1 over four threads. Each thread takes the next index from
    // the shared counter, so every index runs exactly once, in whatever order the threads reach
    // it.
    const SpreadWork onThreads = [&](size_t count, const std::function<void(size_t)>& job) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                bool used = false;
                // next++ on the atomic hands out distinct indexes. used is set only after a job
                // has run, because the increment part of the loop runs after the body.
                for (size_t i; (i = next++) < count; used = true)
                    job(i);
                // A thread that got no index adds 0. threadsUsed therefore counts threads that did
                // work, and it is above zero only if readFolder called onThreads.
                threadsUsed += used;
            });
        // All threads are joined before the lambda returns, so next, which they share by
        // reference, outlives them.
        for (std::thread& thread : threads)
            thread.join();
    };
    // The one-thread listing is the reference that the spread listing must equal member by member.
    const auto alone = readFolder(base);
    const auto spread = readFolder(base, onThreads);
    CHECK(threadsUsed > 0);
    CHECK(spread->subfolders == alone->subfolders);
    CHECK(spread->files == alone->files);
    CHECK(spread->closed == alone->closed);
    // Root can enter the five mode-0 folders, giving 40 d-folders plus 5 locked ones; anyone else
    // sees only the 40. The 40 folder links are never counted.
    CHECK(alone->subfolders.size() == (::geteuid() == 0 ? 45 : 40));
    // 40 plain files plus 40 links to an existing file; the 40 broken links are not counted.
    CHECK(alone->files.size() == 80);
}

TEST_CASE("unreadableFoldersNotListed") {
    // Root ignores mode bits, so the modes set below would decide nothing.
    if (::geteuid() == 0) {
        MESSAGE("skipped: running as root, which can open any folder; the lists_as_user test "
                "runs this as an ordinary user");
        return;
    }
    TempFolder tmp;
    const std::string base = nameOf(tmp.path());
    for (const char* name : {"open", "ownerOnly", "locked", "noEnter", "noRead", "othersOnly"})
        REQUIRE(makeDirs(base + PathSeparator + name));
    ModeRestorer modes;
    // Only the owner may read and enter: still listed.
    REQUIRE(modes.set(base + native("/ownerOnly"), 0700));
    // Mode 0: neither read nor enter.
    REQUIRE(modes.set(base + native("/locked"), 0));
    // Read but no execute bit: the entries can be named but the folder can't be entered.
    REQUIRE(modes.set(base + native("/noEnter"), 0644));
    // Execute but no read bit: the folder can be entered but not listed.
    REQUIRE(modes.set(base + native("/noRead"), 0311));
    // The owner bits decide for the owner, even where the others may enter.
    REQUIRE(modes.set(base + native("/othersOnly"), 0077));

    Lists l;
    l.dirs.setPath(base);
    // A folder is listed only when its owner may both read and enter it. Of the six, only "open"
    // and "ownerOnly" qualify.
    CHECK(subfolders(l.dirs) == under(base, {"open", "ownerOnly"}));

    const Names before = l.state();
    // Opening an unreadable folder throws PermissionDenied and leaves every visible part of both
    // lists as it was.
    CHECK(errorOf([&] { l.dirs.setPath(base + native("/locked")); }) == RunError::PermissionDenied);
    CHECK(l.state() == before);
}
#endif

TEST_CASE("patternMatching") {
    // Every file whose name ends in .mp3 in any case, in the lists' own sort order.
    const Names mp3{"a.mp3", "a.mp3.mp3", "B.MP3", "c.Mp3", "mp3.mp3"};
    // Each pattern with the names it must list. Matching ignores case, "?" takes exactly one
    // character, "*" takes any run including none, and the whole name must match. So "E.MP" gives
    // only "e.mp", and "*MP3*" also takes "d.mp3x" and bare "mp3".
    const struct {
        std::string pattern;
        Names expected;
    } cases[] = {
        {"*.mp3", mp3},
        {"*.MP3", mp3},
        {"*.mP3", mp3},
        {"?", {"x"}},
        {"?.MP3", {"a.mp3", "B.MP3", "c.Mp3"}},
        {"*MP3*",
         {"a.mp3", "a.mp3.mp3", "B.MP3", "c.Mp3", "d.mp3x", "mp3", "mp3.mp3", "Song.mp3.txt"}},
        {"s*.TXT", {"Song.mp3.txt"}},
        {"E.MP", {"e.mp"}}, // an exact name
        {"*",
         {"a.mp3", "a.mp3.mp3", "B.MP3", "c.Mp3", "d.mp3x", "e.mp", "mp3", "mp3.mp3",
          "Song.mp3.txt", "x"}},
        {"*.wav", {}},
    };

    TempFolder tmp;
    const std::string base = nameOf(tmp.path());
    for (const char* name : {"a.mp3", "a.mp3.mp3", "B.MP3", "c.Mp3", "d.mp3x", "e.mp", "x", "mp3",
                             "mp3.mp3", "Song.mp3.txt"})
        REQUIRE(touch(base + PathSeparator + name));
    // A folder is never a file, whatever its name.
    REQUIRE(makeDirs(base + native("/folder.mp3")));
    // A one-letter folder that "?" would match if it were a file.
    REQUIRE(makeDirs(base + native("/y")));

    for (const auto& c : cases) {
        CAPTURE(c.pattern);
        // A fresh cache for each pattern, shared by both lists below.
        auto cache = std::make_shared<FolderCache>();
        FileList list(cache);
        list.setPath(base);
        list.setPattern(c.pattern);
        // The pattern reads back as written, with its case kept.
        CHECK(list.pattern() == c.pattern);
        CHECK(files(list) == c.expected);

        // The same answer when the pattern is set before the folder.
        FileList other(cache);
        other.setPattern(c.pattern);
        other.setPath(base);
        CHECK(files(other) == c.expected);
    }
}

TEST_CASE("negativeIndexes") {
    TempFolder tmp;
    const std::string volume = nameOf(tmp.path()) + native("/vol");
    REQUIRE(makeDirs(volume + native("/a/b/c1")));
    REQUIRE(makeDirs(volume + native("/a/b/c2")));
    const std::string open = volume + native("/a/b");

    // The leading root part of the path, as rootLength measures it.
    const std::string root = volume.substr(0, rootLength(volume));
    Lists l;
    // Declaring volume as a volume root makes it the top of the parent chain, so the chain stops
    // there instead of running up to the system root.
    l.dirs.setVolumeRoots({root, volume});
    l.dirs.setPath(open);
    // With nothing highlighted by the user, the index is -1: the open folder itself.
    CHECK(l.dirs.listIndex() == -1);
    CHECK(l.dirs.list(l.dirs.listIndex()) == l.dirs.path());
    // Negative indexes walk up: -1 is the open folder a/b, -2 its parent a, -3 the volume. Index 0
    // and up are the subfolders, c1 then c2. Anything past either end is InvalidIndex.
    CHECK(l.dirs.list(-1) == open);
    CHECK(l.dirs.list(-2) == volume + native("/a"));
    CHECK(l.dirs.list(-3) == volume);
    CHECK(l.dirs.list(0) == open + native("/c1"));
    CHECK(l.dirs.list(1) == open + native("/c2"));
    for (int bad : {-4, 2, -1000, 1000})
        CHECK(errorOf([&] { (void)l.dirs.list(bad); }) == RunError::InvalidIndex);

    // Every index the highlight can take reads back, and Path accepts what it reads.
    for (int i = -3; i < 2; ++i) {
        // Every index from -3 to 1 is accepted and reads back.
        l.dirs.setListIndex(i);
        CHECK(l.dirs.listIndex() == i);
        const std::string entry = l.dirs.list(l.dirs.listIndex());
        // A fresh Lists with no volume roots set, so the entry must work as a plain full path.
        Lists other;
        other.dirs.setPath(entry);
        CHECK(other.dirs.path() == entry);
    }
    // Setting an out-of-range highlight is refused with the same error as reading one.
    CHECK(errorOf([&] { l.dirs.setListIndex(-4); }) == RunError::InvalidIndex);
    CHECK(errorOf([&] { l.dirs.setListIndex(2); }) == RunError::InvalidIndex);

    // The volume's root is the top of the chain; the highlight returns to the open folder.
    l.dirs.setPath(volume);
    // The move resets the highlight to -1, although the loop left it at 1.
    CHECK(l.dirs.listIndex() == -1);
    CHECK(l.dirs.list(-1) == volume);
    // At the volume root there is no parent to offer.
    CHECK(errorOf([&] { (void)l.dirs.list(-2); }) == RunError::InvalidIndex);
    CHECK(l.dirs.list(0) == volume + native("/a"));

    // Without that volume the chain goes up to the root.
    Lists plain;
    plain.dirs.setPath(open);
    // Counting separators gives the length of the parent chain. For an open folder of "/t/vol/a/b"
    // there are 4, so -5 is "/" and -4 is "/t".
    const int depth = int(std::count(open.begin(), open.end(), PathSeparator));
    CHECK(plain.dirs.list(-depth - 1) == root);
    // find starts after the root, so it stops at the end of the first name below the root.
    CHECK(plain.dirs.list(-depth) == open.substr(0, open.find(PathSeparator, root.size())));
    CHECK(errorOf([&] { (void)plain.dirs.list(-depth - 2); }) == RunError::InvalidIndex);

    // Nothing open yet: no index at all.
    Lists empty;
    // Before any setPath, neither list holds entries, and even -1 has no folder behind it.
    CHECK(empty.dirs.listCount() == 0);
    CHECK(errorOf([&] { (void)empty.dirs.list(-1); }) == RunError::InvalidIndex);
    CHECK(errorOf([&] { (void)empty.files.list(0); }) == RunError::InvalidIndex);
}

TEST_CASE("pathWrite") {
    TempFolder tmp;
    const std::string base = nameOf(tmp.path());
    REQUIRE(makeDirs(base + native("/sub/deeper")));
    REQUIRE(makeDirs(base + native("/other")));
    REQUIRE(touch(base + native("/top.mp3")));
    REQUIRE(touch(base + native("/sub/inSub.mp3")));
    REQUIRE(touch(base + native("/sub/deeper/inDeeper.mp3")));

    Lists l;
    // What the handler sees: both lists have already moved when it runs.
    Names seen;
    // Replaces the counting handler from Lists, so changes stays 0 here. Each call records both
    // paths, the file names and the highlight.
    l.dirs.onChange = [&] {
        seen.push_back(l.dirs.path() + '|' + l.files.path() + '|' + joined(files(l.files)) + '|' +
                       std::to_string(l.dirs.listIndex()));
    };

    // Each written path, where it must land, and whether a change must follow. Trailing
    // separators, "." parts, doubled separators and ".." are resolved, and a relative path is
    // taken from the open folder. Landing on the folder already open raises no change.
    const struct {
        std::string written;
        std::string path;
        bool change;
    } steps[] = {
        {base, base, true},
        {"sub", base + native("/sub"), true},
        {"deeper/", base + native("/sub/deeper"), true},
        {"..", base + native("/sub"), true},
        {base + native("/sub/"), base + native("/sub"), false},
        {base + native("/sub"), base + native("/sub"), false},
        {"./", base + native("/sub"), false},
        {base + native("//other/./"), base + native("/other"), true},
        {"../sub/deeper", base + native("/sub/deeper"), true},
        {base + native("/sub/./deeper/.."), base + native("/sub"), true},
        {base + native("/other/../sub/."), base + native("/sub"), false},
    };
    for (const auto& step : steps) {
        CAPTURE(step.written);
        const size_t before = seen.size();
        l.dirs.setPath(step.written);
        CHECK(l.dirs.path() == step.path);
        CHECK(l.files.path() == step.path);
        CHECK(l.dirs.list(-1) == step.path);
        // Exactly one onChange for a move, and none for a write that lands where the lists already
        // were.
        CHECK(seen.size() - before == (step.change ? 1u : 0u));
    }
    // Seven calls for the seven moving steps; /other holds no files, hence the empty field.
    CHECK(seen == Names{
                      base + '|' + base + "|top.mp3|-1",
                      base + native("/sub|") + base + native("/sub|inSub.mp3|-1"),
                      base + native("/sub/deeper|") + base + native("/sub/deeper|inDeeper.mp3|-1"),
                      base + native("/sub|") + base + native("/sub|inSub.mp3|-1"),
                      base + native("/other|") + base + native("/other||-1"),
                      base + native("/sub/deeper|") + base + native("/sub/deeper|inDeeper.mp3|-1"),
                      base + native("/sub|") + base + native("/sub|inSub.mp3|-1"),
                  });

    // Writing the open folder again after the user highlighted another entry: no change, and
    // the open folder is highlighted again.
    l.dirs.setListIndex(-2);
    l.dirs.setPath(std::string(l.dirs.path()));
    // The highlight goes back to the open folder, yet seen shows no new call.
    CHECK(l.dirs.listIndex() == -1);
    CHECK(seen.size() == 7);

    // Nothing open yet: a relative path is taken from the current folder, and reads back full.
    Lists fresh;
    // Starts at -1, so a lambda that never ran cannot pass for success.
    int error = -1;
    {
        // Scoped so the current folder is put back right after the write, before the checks run.
        CurrentFolder in(base + native("/sub"));
        error = errorOf([&] { fresh.dirs.setPath("deeper"); });
    }
    CHECK(error == 0);
    // The relative name is resolved against the current folder and stored in full.
    CHECK(fresh.dirs.path() == base + native("/sub/deeper"));
    CHECK(fresh.dirs.list(-2) == base + native("/sub"));
    CHECK(fresh.files.path() == base + native("/sub/deeper"));
    // This Lists keeps the counting handler, and the one move counts once.
    CHECK(fresh.changes == 1);
}

TEST_CASE("failedPathWriteMovesNothing") {
    TempFolder tmp;
    const std::string base = nameOf(tmp.path());
    REQUIRE(makeDirs(base + native("/keep")));
    REQUIRE(makeDirs(base + native("/gone")));
    REQUIRE(touch(base + native("/song.mp3")));

    Lists l;
    l.dirs.setPath(base);
    // "gone" sorts before "keep", so it is index 0.
    CHECK(l.dirs.list(0) == base + native("/gone"));
    // Removed after it was listed: the list still offers it.
    const std::string gone = l.dirs.list(0);
    // Removed behind the lists' back, so the list still names it.
    REQUIRE(fs::remove(pathOf(gone)));

    const Names before = l.state();
    // Each path has no folder behind it: a file, a file with a trailing separator, missing
    // folders, a relative name resolved against the open folder, and the folder just removed. Each
    // must fail with PathNotFound and change nothing.
    for (const std::string& bad :
         {base + native("/song.mp3"), base + native("/song.mp3/"), base + native("/missing"),
          base + native("/missing/deeper"), std::string("missing"), gone}) {
        CAPTURE(bad);
        CHECK(errorOf([&] { l.dirs.setPath(bad); }) == RunError::PathNotFound);
        CHECK(l.state() == before);
    }
}

// Under Wine the tens of thousands of entries these need take minutes to make; the limit is the
// lists' own, the same on Windows.
#if !defined(_WIN32)
TEST_CASE("fullListMovesNothing") {
    TempFolder tmp;
    const std::string small = nameOf(tmp.path()) + native("/small");
    const std::string big = nameOf(tmp.path()) + native("/big");
    REQUIRE(makeDirs(small + native("/sub")));
    REQUIRE(makeDirs(big + native("/sub")));
    REQUIRE(touch(small + native("/one.mp3")));
    // Capacity files, f00000 up to f32766 as the checks below read back, so the .mp3 files exactly
    // fill a list.
    REQUIRE(makeFiles(big, FileList::Capacity, "f", ".mp3"));
    // One more file, matched by "*" but not by "*.MP3".
    REQUIRE(touch(big + native("/extra.txt")));

    Lists l;
    l.dirs.setPath(small);
    const Names atSmall = l.state();

    // "*" matches one file more than a list holds.
    CHECK(errorOf([&] { l.dirs.setPath(big); }) == RunError::OutOfMemory);
    CHECK(l.state() == atSmall);
    // A relative path, resolved from small, fails the same way: the refusal does not depend on how
    // the folder was written.
    CHECK(errorOf([&] { l.dirs.setPath("../big"); }) == RunError::OutOfMemory);
    CHECK(l.state() == atSmall);

    // One fewer fits.
    l.files.setPattern("*.MP3");
    // Case is ignored, so "*.MP3" takes the Capacity .mp3 files and leaves extra.txt out.
    l.dirs.setPath(big);
    CHECK(l.dirs.path() == big);
    // One change for small and one for big; the refused moves raised none.
    CHECK(l.changes == 2);
    CHECK(l.files.listCount() == FileList::Capacity);
    CHECK(l.files.list(0) == "f00000.mp3");
    CHECK(l.files.list(FileList::Capacity - 1) == "f32766.mp3");
    // Capacity itself is one past the last index.
    CHECK(errorOf([&] { (void)l.files.list(FileList::Capacity); }) == RunError::InvalidIndex);
    CHECK(subfolders(l.dirs) == under(big, {"sub"}));

    // A pattern that would overfill the list is refused and the old one stays.
    const Names atBig = l.state();
    // A pattern set on its own is checked against the limit too.
    CHECK(errorOf([&] { l.files.setPattern("*"); }) == RunError::OutOfMemory);
    CHECK(l.state() == atBig);
    CHECK(l.files.pattern() == "*.MP3");

    l.files.setPattern("*.txt");
    CHECK(files(l.files) == Names{"extra.txt"});

    // The file list on its own obeys the same limit.
    FileList alone(l.cache);
    alone.setPattern("*");
    alone.setPath(small);
    // With no directory list in front, setPath on the file list alone is refused and keeps the old
    // folder and its files.
    CHECK(errorOf([&] { alone.setPath(big); }) == RunError::OutOfMemory);
    CHECK(alone.path() == small);
    CHECK(files(alone) == Names{"one.mp3"});
}

TEST_CASE("tooManySubfoldersMovesNothing") {
    TempFolder tmp;
    const std::string small = nameOf(tmp.path()) + native("/small");
    const std::string wide = nameOf(tmp.path()) + native("/wide");
    REQUIRE(makeDirs(small));
    REQUIRE(makeDirs(wide));
    REQUIRE(touch(small + native("/one.mp3")));
    // One subfolder more than FileList::Capacity: the subfolder list has the same limit.
    REQUIRE(makeFolders(wide, FileList::Capacity + 1));

    Lists l;
    l.dirs.setPath(small);
    const Names before = l.state();
    CHECK(errorOf([&] { l.dirs.setPath(wide); }) == RunError::OutOfMemory);
    CHECK(l.state() == before);

    // Now there are exactly Capacity subfolders, the most that fit.
    REQUIRE(fs::remove(pathOf(wide + native("/d00000"))));
    l.dirs.setPath(wide);
    CHECK(l.dirs.listCount() == FileList::Capacity);
    // d00000 is gone, so the first entry is d00001.
    CHECK(l.dirs.list(0) == wide + native("/d00001"));
    // wide holds only folders.
    CHECK(l.files.listCount() == 0);
}

#endif

TEST_CASE("cacheSeesChangedFolder") {
    TempFolder tmp;
    const std::string base = nameOf(tmp.path());
    REQUIRE(makeDirs(base + native("/sub")));
    REQUIRE(touch(base + native("/a.mp3")));

    Lists l;
    // Visiting base, then sub, then base again leaves base's listing in the shared cache before
    // anything changes.
    l.dirs.setPath(base);
    l.dirs.setPath("sub");
    l.dirs.setPath("..");
    CHECK(files(l.files) == Names{"a.mp3"});

    // Changed at once, within the same clock tick as the listing.
    REQUIRE(touch(base + native("/b.mp3")));
    REQUIRE(makeDirs(base + native("/sub2")));
    // base is already open, so this raises no change. The listing is still read again and shows
    // the new entries.
    l.dirs.setPath(base);
    CHECK(files(l.files) == Names{"a.mp3", "b.mp3"});
    CHECK(subfolders(l.dirs) == under(base, {"sub", "sub2"}));
    // Three moves: to base, into sub, back up. The two rewrites of base add none.
    CHECK(l.changes == 3);

    REQUIRE(fs::remove(pathOf(base + native("/a.mp3"))));
    l.dirs.setPath(base);
    CHECK(files(l.files) == Names{"b.mp3"});

    // A folder replaced by another under the same name.
    l.dirs.setPath("sub");
    REQUIRE(fs::remove_all(pathOf(base + native("/sub"))) > 0);
    REQUIRE(makeDirs(base + native("/sub/new")));
    // Writing the same path lists the new folder, not what the cache held for the old one.
    l.dirs.setPath(base + native("/sub"));
    CHECK(subfolders(l.dirs) == under(base + native("/sub"), {"new"}));

    // The file list set on its own sees the change too.
    REQUIRE(touch(base + native("/sub/late.mp3")));
    // Setting the file list directly, without the directory list, also reads the folder fresh.
    l.files.setPath(base + native("/sub"));
    CHECK(files(l.files) == Names{"late.mp3"});
}

#if !defined(_WIN32)
TEST_CASE("driveLettering") {
    // Letters are handed out from c: in the order the roots are given, each shown as "<letter>:
    // [<root>]".
    DriveList drives({"/", "/home", "/mnt/a", "/mnt/a/b"});
    CHECK(drives.texts() == Names{"c: [/]", "d: [/home]", "e: [/mnt/a]", "f: [/mnt/a/b]"});
    // The first root's drive is selected at the start.
    CHECK(drives.drive() == "c: [/]");
    CHECK(drives.root() == "/");

    // Letters run out at z.
    Names many{"/"};
    char name[8];
    // Thirty roots: "/" and /m01 to /m29.
    for (int i = 1; i < 30; ++i) {
        std::snprintf(name, sizeof name, "/m%02d", i);
        many.push_back(name);
    }
    DriveList full(many);
    // Only c: to z:, 24 letters, so the 25th root and later are dropped. Root i gets letter 'c' +
    // i, so z: (i = 23) goes to "/m23".
    CHECK(full.texts().size() == 24);
    CHECK(full.texts().back() == "z: [/m23]");
}

TEST_CASE("setDrive") {
    // The drive that must hold each path is the longest root the path equals or continues past a
    // separator. So "/mnt/ab" falls to "/" and "/mnt/a/bc" to "/mnt/a". A drive's own text also
    // selects it.
    const struct {
        const char* name;
        std::string path;
        std::string drive; // empty: no drive holds it
    } cases[] = {
        {"root", "/", "c: [/]"},
        {"under root", "/usr/share", "c: [/]"},
        {"mount point", "/mnt/a", "e: [/mnt/a]"},
        {"inside", "/mnt/a/x/y", "e: [/mnt/a]"},
        {"longest prefix", "/mnt/a/b/z", "f: [/mnt/a/b]"},
        {"prefix is not a folder", "/mnt/ab", "c: [/]"},
        {"prefix of a name", "/mnt/a/bc", "e: [/mnt/a]"},
        {"home", "/home/ann/Music", "d: [/home]"},
        {"drive text", "f: [/mnt/a/b]", "f: [/mnt/a/b]"},
        {"relative", "music", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        // A fresh list for each case, so every case starts on c:.
        DriveList drives({"/", "/home", "/mnt/a", "/mnt/a/b"});
        int changes = 0;
        std::string seen;
        drives.onChange = [&] {
            ++changes;
            seen = drives.drive();
        };

        // A path no drive holds throws some RunError and leaves the drive and the change count
        // alone.
        if (c.drive.empty()) {
            CHECK(errorOf([&] { drives.setDrive(c.path); }) != 0);
            CHECK(drives.drive() == "c: [/]");
            CHECK(changes == 0);
            continue;
        }
        drives.setDrive(c.path);
        CHECK(drives.drive() == c.drive);
        // A case that lands on c: is no move, since c: is already selected, and raises no change.
        const bool moved = c.drive != "c: [/]";
        CHECK(changes == (moved ? 1 : 0));
        if (moved)
            CHECK(seen == c.drive); // the handler already sees the new drive
        // Written again: no change.
        drives.setDrive(c.path);
        CHECK(changes == (moved ? 1 : 0));
        // And back.
        drives.setDrive("/");
        CHECK(drives.drive() == "c: [/]");
        CHECK(changes == (moved ? 2 : 0));
        // The user's pick raises no change of its own: the window runs its handler itself.
        drives.pick(3);
        CHECK(drives.drive() == "f: [/mnt/a/b]");
        CHECK(changes == (moved ? 2 : 0));
    }
}

TEST_CASE("systemVolumesAreRealStorage") {
    const Names volumes = systemVolumes();
    REQUIRE(!volumes.empty());
    CHECK(volumes.front() == "/");
    for (const std::string& volume : volumes) {
        CAPTURE(volume);
        // Neither a pseudo file system nor anything under one counts as storage.
        for (const std::string top : {"/proc", "/sys", "/dev"})
            CHECK((volume != top && volume.rfind(top + '/', 0) != 0));
        CHECK(fs::is_directory(volume));
        // Each volume appears once.
        CHECK(std::count(volumes.begin(), volumes.end(), volume) == 1);
    }
    // After "/", the rest are in sorted order; "/" itself is kept in front.
    CHECK(std::is_sorted(volumes.begin() + 1, volumes.end()));

    // Every volume gets its letter in that order.
    DriveList drives(volumes);
    CHECK(drives.drive() == "c: [/]");
    // The drive list keeps the volumes in order, cut to the 24 letters c: to z:.
    CHECK(drives.roots() ==
          Names(volumes.begin(), volumes.begin() + std::min<size_t>(volumes.size(), 24)));
}
#endif

#if defined(_WIN32)
namespace {

// Succeeds only when the bits asked for read back as set; other bits may be set too.
bool setAttributes(const std::string& path, DWORD attributes) {
    return SetFileAttributesW(pathOf(path).c_str(), attributes) &&
           (GetFileAttributesW(pathOf(path).c_str()) & attributes) == attributes;
}

// A symbolic link to a folder; false where the system makes none.
bool makeFolderLink(const std::string& target, const std::string& link) {
    // The unprivileged flag lets the link be made without elevation where the system allows it.
    // Elsewhere the call fails and the caller skips that part.
    const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(pathOf(link).c_str(), pathOf(target).c_str(), flags))
        return false;
    const DWORD attributes = GetFileAttributesW(pathOf(link).c_str());
    // A link must read back as a reparse point; anything else means no link was made.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

TEST_CASE("hiddenSystemAndLinkedEntriesNotListed") {
    TempFolder tmp;
    const std::string base = nameOf(tmp.path()) + native("/top");
    for (const char* name : {"real", "hidden", "system"})
        REQUIRE(makeDirs(base + native("/") + name));
    for (const char* name : {"plain.mp3", "hidden.mp3", "system.mp3"})
        REQUIRE(touch(base + native("/") + name));
    REQUIRE(
        setAttributes(base + native("/hidden"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    REQUIRE(
        setAttributes(base + native("/system"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));
    REQUIRE(setAttributes(base + native("/hidden.mp3"), FILE_ATTRIBUTE_HIDDEN));
    REQUIRE(setAttributes(base + native("/system.mp3"), FILE_ATTRIBUTE_SYSTEM));
    // A link back up would make a walk loop.
    if (!makeFolderLink(base, base + native("/real/loop")))
        MESSAGE("the link to a folder is not tried: the system makes none here (Wine 8 makes "
                "neither symbolic links nor junctions)");

    Lists l;
    l.dirs.setPath(base);
    // Folders with the hidden or the system attribute are left out.
    CHECK(subfolders(l.dirs) == under(base, {"real"}));
    CHECK(files(l.files) == Names{"plain.mp3"});
    l.dirs.setPath(base + native("/real"));
    // The link back to base is not a subfolder, so real shows none.
    CHECK(subfolders(l.dirs).empty());
}

TEST_CASE("pathPastTheSystemsLimit") {
    TempFolder tmp;
    std::string deep = nameOf(tmp.path());
    for (const std::string& part :
         {std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')}) {
        deep += PathSeparator + part;
        // longPathOf gives std::filesystem a form that works past MAX_PATH, while the lists get
        // the plain path.
        REQUIRE(fs::create_directory(longPathOf(deep)));
    }
    // The base plus three steps of 101 characters is over 303 characters, more than MAX_PATH
    // (260).
    REQUIRE(deep.size() > MAX_PATH);
    REQUIRE(fs::create_directory(longPathOf(deep + native("/曲"))));
    // The unnamed stream makes an empty file and closes it at the end of the statement.
    std::ofstream(longPathOf(deep + native("/歌.mp3")));

    Lists l;
    l.dirs.setPath(deep);
    CHECK(subfolders(l.dirs) == under(deep, {"曲"}));
    CHECK(files(l.files) == Names{"歌.mp3"});
    // A relative name of one non-ASCII character is taken from the deep folder that is open.
    l.dirs.setPath("曲");
    CHECK(l.dirs.path() == deep + native("/曲"));
    l.dirs.setPath("..");
    CHECK(l.dirs.path() == deep);
}

TEST_CASE("systemDrives") {
    const Names roots = systemVolumes();
    REQUIRE(!roots.empty());
    // The system volume comes first, as "c:\" with a small letter.
    CHECK(roots.front() == "c:\\");
    DriveList drives(roots);
    REQUIRE(drives.texts().size() == roots.size());
    for (size_t i = 0; i < roots.size(); ++i) {
        CAPTURE(roots[i]);
        // The system's own letter, small, then the label or share's name where there is one.
        const std::string& text = drives.texts()[i];
        // The letter and colon match the root's own.
        CHECK(text.substr(0, 2) == roots[i].substr(0, 2));
        CHECK((text.size() == 2 ||
               (text.starts_with(text.substr(0, 2) + " [") && text.ends_with("]"))));
    }
    CHECK(drives.drive().substr(0, 2) == "c:");
    CHECK(drives.root() == "c:\\");
    // A path written to the selector selects its drive.
    drives.setDrive("c:\\windows\\system32");
    // A path under c: selects c:, index 0.
    CHECK(drives.listIndex() == 0);
    if (roots.size() > 1) {
        // Any path that starts with the second root selects that drive.
        drives.setDrive(roots[1] + "x");
        CHECK(drives.root() == roots[1]);
    }
}
#endif
