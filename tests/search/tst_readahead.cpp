// The read-ahead on its own: a walk of real trees takes every listing and file from it, in
// the walk's order, with the bytes on disc; the library reads the same from those bytes as
// from the file; the pool keeps its bounds and leaves nothing open.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "lists/dirlist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "mp3builder.h"
#include "search/descriptorbudget.h"
#include "search/fileaccess.h"
#include "search/growthpolicy.h"
#include "search/readahead.h"
#include "search/searchcommand.h"
#include "search/walkorder.h"
#include "searchfolders.h"
#include "standinwindow.h"
#include "tags_report/vbmp3library.h"
#include "tempfolder.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Text = WindowControls::Text;
using Strings = std::vector<std::string>;

namespace {

std::string taggedMp3(const std::string& title, size_t cover = 0) {
    std::vector<mp3::Frame> frames{mp3::text("TIT2", mp3::Enc::Utf8, title),
                                   mp3::text("TPE1", mp3::Enc::Utf8, "Artist")};
    if (cover)
        frames.push_back(mp3::picture(cover));
    return mp3::id3v2(3, frames) + mp3::frames(3) + mp3::ape({{"Comment", "from the tail"}}) +
           mp3::id3v1({"v1", "v1", "", "", ""});
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string asString(const FileBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An empty file, made with plain system calls: a full list takes thousands.
void touch(const std::string& path) {
    close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
}

using Folders = SearchFolders;

// Walks `folder` as the folder walk does: subfolders from the last, then the files.
struct Walk {
    Walk(FolderCache& cache, ReadAhead* ahead) : cache(cache), ahead(ahead) {}
    FolderCache& cache;
    ReadAhead* ahead;
    NamePattern pattern{"*.MP3"};
    Strings files;                                      // in the order read
    std::vector<std::unique_ptr<PrefetchedFile>> bytes; // what the read-ahead held of each
    int enterAtMost = std::numeric_limits<int>::max();  // folders, then it stops

    void operator()(const std::string& folder) {
        if (enterAtMost-- <= 0)
            return;
        const auto entries = cache.entries(folder);
        for (auto left = std::ptrdiff_t(entries->subfolders.size()); left > 0; --left)
            (*this)(folder + '/' + entries->subfolders[size_t(subfolderIndex(left))]);
        for (const std::string& name : *entries->filesMatching(pattern)) {
            files.push_back(folder + '/' + name);
            bytes.push_back(ahead ? ahead->takeFile(files.back()) : nullptr);
        }
    }
};

// What a search leaves behind: the report (its time of day left out), the window's texts,
// the messages and how the program ended.
struct Outcome {
    std::string report;
    Strings texts;
    Strings messages;
    std::vector<int> endCodes;
    bool operator==(const Outcome&) const = default;
};

// A search of `tree` from the window, reports written to `work`. `atPump` runs at every
// folder's entry with the number of folders entered before it.
Outcome searchFromWindow(const std::string& tree, const std::string& work, bool readAhead,
                         const std::function<void(int, StandInWindow&)>& atPump,
                         ReadAhead::Settings settings = {}, ReadAhead::Counts* counts = nullptr) {
    StandInWindow w({tree});
    w.main.searchCommand().setReadAhead(readAhead);
    w.main.searchCommand().setReadAheadSettings(std::move(settings));
    int entered = 0;
    w.main.searchCommand().walk().pump = [&] {
        if (atPump)
            atPump(entered, w);
        ++entered;
    };
    // What the program leaves when it ends: a test's end of process returns instead.
    std::string report;
    Strings texts;
    const auto snapshot = [&] {
        report = fileBytes(work + "/PC-c.csv");
        const auto& t = w.controls.texts;
        texts = {t.at(Text::FoundCount), t.at(Text::Title),       t.at(Text::Artist),
                 t.at(Text::Comment),    t.at(Text::MachineName), w.main.folderList().path(),
                 t.at(Text::ExitCaption)};
    };
    w.main.setProcessEnd([&](int code) {
        if (w.endCodes.empty())
            snapshot();
        w.endCodes.push_back(code);
    });
    w.controls.texts[Text::MachineName] = "PC";
    w.main.cmdSearchClick();
    if (w.endCodes.empty())
        snapshot();
    const size_t line2 = report.find('\n') + 1;
    const size_t line3 = report.find('\n', line2);
    if (line2 > 0 && line3 != std::string::npos)
        report.erase(line2, line3 - line2);
    if (counts)
        *counts = w.main.searchCommand().readAheadCounts();
    return {report, texts, w.controls.messages, w.endCodes};
}

// The system's requests, where the open of one file or folder, named by its last part, is
// refused, or held until the test lets it go; and where reading one file throws.
class GatedAccess : public FileAccess {
public:
    std::string gate;    // held at its open
    std::string refused; // its open fails
    std::string throws;  // reading it throws, as a reader out of memory does

    int openFolder(int base, const char* path) override {
        return opened(path, true, [&] { return FileAccess::openFolder(base, path); });
    }
    int openFile(int base, const char* path) override {
        return opened(path, false, [&] { return FileAccess::openFile(base, path); });
    }
    bool readAt(int fd, uint64_t pos, void* into, size_t n) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (fd == throwingFd_)
                throw std::bad_alloc();
        }
        return FileAccess::readAt(fd, pos, into, n);
    }

    // Until a request waits at the gate; false when none came within a minute.
    bool waitAtGate() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return atGate_ > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }
    // Until no request waits at the gate any more.
    void waitUntilPassed() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return atGate_ == 0; });
    }
    // The last parts of the folders and files opened, in order.
    Strings folders() {
        std::lock_guard<std::mutex> lock(mutex_);
        return folders_;
    }
    Strings files() {
        std::lock_guard<std::mutex> lock(mutex_);
        return files_;
    }

private:
    template <typename Open> int opened(const char* path, bool folder, Open open) {
        const std::string name = fs::path(path).filename().string();
        std::unique_lock<std::mutex> lock(mutex_);
        (folder ? folders_ : files_).push_back(name);
        if (name == refused) {
            errno = EACCES;
            return -1;
        }
        if (name == gate) {
            ++atGate_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            --atGate_;
            changed_.notify_all();
        }
        lock.unlock();
        const int fd = open();
        lock.lock();
        if (name == throws)
            throwingFd_ = fd;
        return fd;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int atGate_ = 0;
    bool released_ = false;
    int throwingFd_ = -1;
    Strings folders_;
    Strings files_;
};

// A read-ahead of `tree`, and the cache a walk takes its listings through.
struct Ahead {
    Ahead(const std::string& tree, ReadAhead::Settings settings)
        : ahead(tree, cache.entries(tree), NamePattern("*.MP3"), std::move(settings)) {
        cache.setSearching(true);
        cache.setSource(&ahead);
    }
    FolderCache cache;
    ReadAhead ahead;
};

bool contains(const Strings& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Builds `count` folders below `folder`, each with `files` tagged files named after the
// folder, and `depth` - 1 levels below each.
void makeTree(const std::string& folder, int count, int files, int depth) {
    for (int f = 0; f < count; ++f) {
        const std::string sub = folder + '/' + char('a' + f);
        REQUIRE(fs::create_directories(sub));
        const std::string prefix = char('a' + f) + std::to_string(depth);
        for (int i = 0; i < files; ++i)
            mp3::writeFile(sub + '/' + prefix + std::to_string(i) + ".mp3", taggedMp3(prefix));
        if (depth > 1)
            makeTree(sub, count, files, depth - 1);
    }
}

} // namespace

// Every folder and file comes from the read-ahead, in the walk's order, holding the
// file's first and last bytes; folders that are no part of the walk are never read. A file
// it cannot read (an empty one, amid a folder of many) is the walk's to read.
TEST_CASE("walkTakesEverythingFromIt") {
    Folders f;
    const std::string& tree = f.tree;
    int n = 0;
    std::string empty;
    for (const std::string folder : {"a", "a/x", "a/y", "b", "c/d/e", "\xe9t\xe9"}) {
        const std::string path = tree + '/' + folder;
        fs::create_directories(path);
        for (int i = 0; i < (folder == "b" ? 19 : 3); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%02d.mp3", ++n);
            const std::string file = path + name;
            if (i == 9)
                empty = file;
            mp3::writeFile(
                file, file == empty ? "" : taggedMp3("t" + std::to_string(n), n % 2 ? 40000 : 0));
        }
    }
    mp3::writeFile(tree + "/skip.txt", "not matched");
    // No folder of the walk.
    REQUIRE(::symlink((tree + "/a").c_str(), (tree + "/link").c_str()) == 0);

    FolderCache plainCache;
    Walk plain(plainCache, nullptr);
    plain(tree);

    FolderCache cache;
    const auto start = cache.entries(tree);
    ReadAhead ahead(tree, start, NamePattern("*.MP3"));
    cache.setSearching(true);
    cache.setSource(&ahead);
    Walk walk(cache, &ahead);
    walk(tree);

    CHECK(walk.files == plain.files);
    CHECK(walk.files.size() == size_t(n));
    const ReadAhead::Counts counts = ahead.counts();
    CHECK(counts.filesTaken == long(n - 1));
    CHECK(counts.misses == 1L);
    CHECK(counts.listingsTaken == 8L); // every folder below the start
    CHECK(cache.reads() == 1L);        // the start folder, before the read-ahead
    for (size_t i = 0; i < walk.files.size(); ++i) {
        CAPTURE(walk.files[i]);
        const PrefetchedFile* held = walk.bytes[i].get();
        CHECK(!held == (walk.files[i] == empty));
        if (!held)
            continue;
        const std::string disc = fileBytes(walk.files[i]);
        CHECK(held->size == uint64_t(disc.size()));
        CHECK((held->head.size() >= 4096 || held->head.size() == held->size));
        CHECK(asString(held->head) == disc.substr(0, held->head.size()));
        CHECK(asString(held->tail) == disc.substr(disc.size() - held->tail.size()));
    }
    ahead.stop();
    ahead.waitUntilGone();
    CHECK(ahead.openDescriptors() == 0);
}

// The pool grows while most of the recent tasks waited on the storage, and forgets old
// samples, so that a slow burst does not count for the rest of the search.
TEST_CASE("growthFollowsTheRecentWaits") {
    const struct {
        std::string_view name;
        int watched;
        int blocked;
        bool grows;
        int watchedKept;
    } cases[] = {
        {"nothing watched", 0, 0, false, 0},      {"one wait alone", 1, 1, false, 1},
        {"half waited", 8, 4, true, 8},           {"a few waits on a warm cache", 40, 3, false, 40},
        {"old samples halved", 64, 40, true, 32},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(storageWaits({c.watched, c.blocked}) == c.grows);
        CHECK(recent({c.watched, c.blocked}).watched == c.watchedKept);
        // After a burst, tasks that no longer wait stop the growth.
        StorageSamples samples{c.watched, c.blocked};
        for (int i = 0; i < 4 * RecentTasks; ++i)
            samples = recent({samples.watched + 1, samples.blocked});
        CHECK(!storageWaits(samples));
    }
}

// A request counts as a wait on the storage by its time alone: a warm cache's, even one
// stretched by a busy machine, does not; a disc's seek or a network's answer does.
TEST_CASE("storageWaitsAreToldByTime") {
    const struct {
        std::string_view name;
        int microseconds;
        bool waited;
    } cases[] = {
        {"warm cache", 15, false},
        {"warm cache, busy machine", 150, false},
        {"a disc's seek", 4000, true},
        {"a network share", 1000, true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(waitedOnStorage(std::chrono::microseconds(c.microseconds)) == c.waited);
    }
}

// Our library reads the same from the bytes held as from the file: tags in the head, tags
// in the tail, a big cover whose rest it reads from the file, and files that are no MP3.
TEST_CASE("libraryReadsTheSameFromBytes") {
    const struct {
        std::string_view name;
        std::string content;
    } cases[] = {
        {"tags at both ends", taggedMp3("both")},
        {"cover past the head", taggedMp3("cover", 400000)},
        {"junk before the stream",
         mp3::noise(20000) + mp3::frames(4) + mp3::id3v1({"t", "a", "", "", "c"})},
        {"no audio", mp3::png(9000)},
        {"tiny", "ID3"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        const std::string path = f.tree + "/f.mp3";
        mp3::writeFile(path, c.content);
        FolderCache cache;
        const auto start = cache.entries(f.tree);
        ReadAhead ahead(f.tree, start, NamePattern("*.mp3"));
        const auto held = ahead.takeFile(path);
        REQUIRE(held);
        // Its first read and last window, or a small file whole: cover art is left to the
        // library, which skips it.
        CHECK(held->head.size() + held->tail.size() <= 16 * 1024);

        Vbmp3Library library;
        OpenInfo fromFile{}, fromBytes{};
        TagInfo tagFromFile{}, tagFromBytes{};
        const int16_t opened = library.open(path.c_str(), &fromFile);
        const int16_t tagged = library.getTagInfo(&tagFromFile);
        const Vbmp3Bytes bytes = vbmp3Bytes(*held);
        CHECK(library.openBytes(path.c_str(), &bytes, &fromBytes) == opened);
        CHECK(library.getTagInfo(&tagFromBytes) == tagged);
        library.close();
        CHECK(std::memcmp(&fromFile, &fromBytes, sizeof fromFile) == 0);
        CHECK(std::memcmp(&tagFromFile, &tagFromBytes, sizeof tagFromFile) == 0);
    }
}

// A folder the walk cannot list, or whose list would overflow, stops the read-ahead there:
// once that is known no folder past it is listed, and no file past it is ever read; what
// comes before it is. One reader, so that it is known before the next listing.
TEST_CASE("nothingPastAFolderTheWalkCannotList") {
    for (const bool overflows : {true, false}) {
        CAPTURE(overflows);
        Folders f;
        const std::string& tree = f.tree;
        // Walk order: "z" (whose files come before its own stop), then "m", then "a".
        for (const std::string folder : {"a", "m", "z"}) {
            REQUIRE(fs::create_directories(tree + '/' + folder));
            mp3::writeFile(tree + '/' + folder + '/' + folder + "1.mp3", taggedMp3(folder));
        }
        mp3::writeFile(tree + "/top.mp3", taggedMp3("top")); // read last
        if (overflows) {
            // "m" then holds one file more than a list can take.
            for (int i = 0; i < FileList::Capacity; ++i)
                touch(tree + "/m/f" + std::to_string(i) + ".mp3");
        }
        auto access = std::make_shared<GatedAccess>();
        if (!overflows)
            access->refused = "m";
        ReadAhead::Settings settings;
        settings.access = access;
        settings.limits.fixedReaders = 1;
        Ahead a(tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        cache.entries(tree + "/z");
        CHECK(ahead.takeFile(tree + "/z/z1.mp3"));
        ahead.waitUntilIdle();
        CHECK(!ahead.take(tree + "/m"));
        ahead.waitUntilIdle();
        CHECK(contains(access->folders(), "m"));
        CHECK(!contains(access->folders(), "a"));
        CHECK(access->files() == Strings{"z1.mp3"});
        CHECK(ahead.counts().read == 1L);
    }
}

// A task a reader finishes after the walk passed it by is dropped, not held.
TEST_CASE("lateTasksAreDropped") {
    Folders f;
    const std::string& tree = f.tree;
    for (const std::string file : {"b/held.mp3", "a/a1.mp3"}) {
        REQUIRE(fs::create_directories(fs::path(tree + '/' + file).parent_path()));
        mp3::writeFile(tree + '/' + file, taggedMp3(file));
    }
    auto access = std::make_shared<GatedAccess>();
    access->gate = "held.mp3";
    ReadAhead::Settings settings;
    settings.access = access;
    settings.limits.fixedReaders = 2;
    Ahead a(tree, settings);
    FolderCache& cache = a.cache;
    ReadAhead& ahead = a.ahead;
    cache.entries(tree + "/b");
    REQUIRE(access->waitAtGate());
    // The walk goes on past b's files, as a walk stopped below b does.
    cache.entries(tree + "/a");
    CHECK(ahead.takeFile(tree + "/a/a1.mp3"));
    access->release();
    access->waitUntilPassed();
    ahead.waitUntilIdle();
    const ReadAhead::Counts counts = ahead.counts();
    CHECK(counts.read == 2L);
    CHECK(counts.filesAhead == 0);
    CHECK(counts.bytesAhead == size_t(0));
}

// Readers that find their part of the budget spent wait for a place, and each gets one as
// soon as one is given back; the walk's thread gets the place kept for it at once.
TEST_CASE("descriptorBudgetWaits") {
    Folders f;
    for (const char* name : {"x0", "x1", "x2", "x3"})
        mp3::writeFile(f.tree + '/' + name, "x");
    const auto path = [&](const char* name) { return f.tree + '/' + name; };
    auto access = std::make_shared<GatedAccess>();
    access->gate = "x0";
    DescriptorBudget budget(3, *access);
    using Refusal = DescriptorBudget::Refusal;
    // One place is held by a thread whose open waits at the gate, the other by the test.
    std::thread holder([&] {
        BlockWatch watch(false);
        Refusal refusal{};
        budget.file(nullptr, path("x0").c_str(), watch, true, refusal);
    });
    const bool reached = access->waitAtGate();
    CHECK(reached);
    BlockWatch watch(false);
    Refusal refusal{};
    auto mine = budget.file(nullptr, path("x1").c_str(), watch, true, refusal);
    CHECK(mine);
    std::atomic<int> got{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            BlockWatch unwatched(false);
            Refusal refused{};
            if (budget.file(nullptr, path("x2").c_str(), unwatched, true, refused))
                ++got;
        });
    while (reached && budget.waiting() < 3)
        std::this_thread::yield();
    CHECK(budget.file(nullptr, path("x3").c_str(), watch, false, refusal));
    mine.reset();
    access->release();
    holder.join();
    for (std::thread& waiter : waiters)
        waiter.join();
    CHECK(got.load() == 3);
    CHECK(budget.waits() == 3L);
    CHECK(budget.peak() == 3);
    CHECK(budget.open() == 0);
}

// Many folders and files: the pool never holds more descriptors than its budget, and
// stopping it mid-walk joins every thread and closes every descriptor.
TEST_CASE("boundedAndStoppedMidWalk") {
    const struct {
        std::string_view name;
        int descriptors;
    } cases[] = {
        {"the usual budget", 64},
        {"a budget the walk and a reader wait for", 4},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        for (int i = 0; i < 150; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%03d", i);
            const std::string folder = f.tree + name;
            REQUIRE(fs::create_directories(folder + "/inner"));
            for (int j = 0; j < 4; ++j)
                mp3::writeFile(folder + "/inner/" + std::to_string(j) + ".mp3", taggedMp3("x"));
        }
        ReadAhead::Settings settings;
        settings.limits.files = 64;
        settings.limits.descriptors = c.descriptors;
        Ahead a(f.tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        Walk walk(cache, &ahead);
        const auto entries = cache.entries(f.tree);
        for (auto i = std::ptrdiff_t(entries->subfolders.size()) - 1; i >= 75; --i)
            walk(f.tree + '/' + entries->subfolders[size_t(i)]);
        CHECK(walk.files.size() == size_t(75 * 4));
        CHECK(std::all_of(walk.bytes.begin(), walk.bytes.end(),
                          [](const auto& b) { return b != nullptr; }));
        CHECK(ahead.counts().peakDescriptors <= c.descriptors);
        ahead.stop();
        ahead.waitUntilGone();
        CHECK(ahead.openDescriptors() == 0);
    }
}

// While the walk takes nothing, a reader stops at each limit on what it holds: files,
// their bytes, folders. One reader, so that only the run it is on may pass the bytes.
TEST_CASE("readersStopAtTheLimits") {
    for (const std::string limit : {"files", "bytes", "folders", "paths"}) {
        CAPTURE(limit);
        Folders f;
        const std::string& tree = f.tree;
        // "wide" is entered first; its 200 files come before the 30 folders' listings.
        REQUIRE(fs::create_directories(tree + "/wide"));
        for (int i = 0; i < 200; ++i)
            mp3::writeFile(tree + "/wide/" + std::to_string(i) + ".mp3", taggedMp3("w", 40000));
        for (int i = 0; i < 30; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/f%02d", i);
            REQUIRE(fs::create_directories(tree + name));
        }
        ReadAhead::Settings settings;
        settings.limits.fixedReaders = 1;
        ReadAhead::Limits& limits = settings.limits;
        if (limit == "files")
            limits.files = 16;
        if (limit == "folders")
            limits.folders = 16;
        if (limit == "bytes")
            limits.bytes = 100 * 1024;
        if (limit == "paths")
            limits.paths = 16;
        Ahead a(tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        cache.entries(tree + "/wide");
        ahead.waitUntilIdle();
        const ReadAhead::Counts counts = ahead.counts();
        if (limit == "files")
            CHECK(counts.peakFiles <= 16);
        if (limit == "folders")
            CHECK(counts.peakFolders <= 16);
        // A run may start one below the limit.
        if (limit == "paths")
            CHECK(counts.peakPaths < 16 + 8);
        // One run of eight files may start below the limit.
        const size_t run = 8 * fileBytes(tree + "/wide/0.mp3").size();
        if (limit == "bytes")
            CHECK(counts.peakBytes <= limits.bytes + run);
        CHECK(counts.read > 0);
    }
}

// Eight readers, a start folder whose subfolders spread their looks, limits far below the
// tree and a budget of fewer descriptors than readers: the walk gets every file in its
// order with the bytes on disc, and nothing held ever passes the limits. Stopped at any
// point, every reader leaves and every descriptor is closed.
TEST_CASE("manyReadersWithinTheirLimits") {
    const struct {
        std::string_view name;
        int folders;
    } cases[] = {
        {"the whole walk", std::numeric_limits<int>::max()},
        {"stopped at the second folder", 2},
        {"stopped after 7 folders", 7},
        {"stopped after 30 folders", 30},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        makeTree(f.tree, 4, 2, 3);
        FolderCache plainCache;
        Walk plain(plainCache, nullptr);
        plain.enterAtMost = c.folders;
        plain(f.tree);

        ReadAhead::Settings settings;
        settings.limits.fixedReaders = 8;
        settings.limits.files = 16;
        settings.limits.bytes = 64 * 1024;
        settings.limits.folders = 6;
        settings.limits.descriptors = 4;
        Ahead a(f.tree, settings);
        FolderCache& cache = a.cache;
        ReadAhead& ahead = a.ahead;
        Walk walk(cache, &ahead);
        walk.enterAtMost = c.folders;
        walk(f.tree);
        const ReadAhead::Counts counts = ahead.counts();
        ahead.stop();
        ahead.waitUntilGone();
        CHECK(ahead.openDescriptors() == 0);

        CHECK(walk.files == plain.files);
        for (size_t i = 0; i < walk.files.size(); ++i) {
            if (const PrefetchedFile* held = walk.bytes[i].get())
                CHECK(asString(held->head) == fileBytes(walk.files[i]));
        }
        CHECK(counts.peakReaders == 8);
        CHECK(counts.spreads > 0);
        CHECK(counts.peakFolders <= settings.limits.folders);
        CHECK(counts.peakFiles <= settings.limits.files);
        CHECK(counts.peakDescriptors <= settings.limits.descriptors);
        // Bytes: a run of eight small files a reader, and one the walk runs, past the limit.
        const size_t file = fileBytes(plain.files.front()).size();
        CHECK(counts.peakBytes <= settings.limits.bytes + 9 * 8 * file);
    }
}

// Cancel, and closing the window, end the search at once while a reader waits on a request
// ahead of the walk that the storage does not answer: the search lets it go.
TEST_CASE("cancelAndCloseNeverWaitOnStorage") {
    const struct {
        std::string_view name;
        std::string held;
        bool close;
    } cases[] = {
        {"a file's open, Cancel", "held.mp3", false},
        {"a folder's open, Cancel", "0held", false},
        {"a file's open, closing the window", "held.mp3", true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        makeTree(f.tree, 4, 2, 2);
        // The folder the walk enters last.
        REQUIRE(fs::create_directories(f.tree + "/0held"));
        mp3::writeFile(f.tree + "/0held/held.mp3", taggedMp3("held"));
        const std::string work = f.work;
        auto access = std::make_shared<GatedAccess>();
        access->gate = c.held;
        ReadAhead::Settings settings;
        settings.access = access;
        settings.limits.fixedReaders = 4;
        // Lets the request go after a minute, should the search wait for it: the test then
        // fails instead of hanging.
        std::promise<void> ended;
        std::thread watchdog([&access, done = ended.get_future()] {
            if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout)
                access->release();
        });
        bool reached = false;
        bool releasedAtClose = true;
        const Outcome outcome = searchFromWindow(
            f.tree, work, true,
            [&](int entered, StandInWindow& w) {
                if (entered != 2)
                    return;
                reached = access->waitAtGate();
                if (c.close) {
                    w.main.unload();
                    releasedAtClose = access->released();
                } else {
                    w.main.cmdExitClick();
                }
            },
            settings);
        const bool releasedAtEnd = access->released();
        ended.set_value();
        watchdog.join();
        access->release();
        access->waitUntilPassed();
        CHECK(reached);
        CHECK((!releasedAtEnd || c.close));
        if (c.close) {
            CHECK(!releasedAtClose);
            REQUIRE(!outcome.endCodes.empty());
            CHECK(outcome.endCodes[0] == 0);
        }
    }
}

// A thread the system refuses, a reader out of memory and a process with few descriptors
// left give the search it gives without the read-ahead.
TEST_CASE("faultsAheadAreMisses") {
    for (const std::string fault : {"no thread", "one thread", "bad_alloc", "descriptors"}) {
        CAPTURE(fault);
        Folders f;
        makeTree(f.tree, 4, 3, 2);
        const std::string work = f.work;
        auto access = std::make_shared<GatedAccess>();
        ReadAhead::Settings settings;
        settings.access = access;
        settings.limits.fixedReaders = 4;
        if (fault.ends_with("thread")) {
            const int allowed = fault == "one thread" ? 1 : 0;
            settings.startThread = [allowed, started = std::make_shared<std::atomic<int>>(0)](
                                       std::function<void()> work) {
                if ((*started)++ >= allowed)
                    throw std::system_error(EAGAIN, std::generic_category());
                std::thread(std::move(work)).detach();
            };
        }
        if (fault == "bad_alloc")
            access->throws = "b11.mp3";
        rlimit usual{};
        REQUIRE(getrlimit(RLIMIT_NOFILE, &usual) == 0);
        if (fault == "descriptors") {
            // Room for the walk and a budget of a few descriptors: far fewer than the readers.
            rlimit low = usual;
            low.rlim_cur = rlim_t(
                std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()) +
                24);
            REQUIRE(setrlimit(RLIMIT_NOFILE, &low) == 0);
        }
        ReadAhead::Counts counts;
        const Outcome without = searchFromWindow(f.tree, work, false, {});
        const Outcome with = searchFromWindow(f.tree, work, true, {}, settings, &counts);
        setrlimit(RLIMIT_NOFILE, &usual);
        CHECK(with == without);
        CHECK(std::count(without.report.begin(), without.report.end(), '\n') == 5 + 4 * 3 + 16 * 3);
        if (fault == "no thread")
            CHECK(counts.peakReaders == 0);
        if (fault == "descriptors") {
            CHECK(counts.filesTaken > 0);
            CHECK(counts.peakDescriptors <= 8);
        }
    }
}

// A search from the window takes every folder below the start and every file from the
// read-ahead.
TEST_CASE("searchTakesItsReadsFromTheReadAhead") {
    Folders f;
    makeTree(f.tree, 3, 4, 2);
    const std::string work = f.work;
    ReadAhead::Counts counts;
    const Outcome outcome = searchFromWindow(f.tree, work, true, {}, {}, &counts);
    CHECK(std::count(outcome.report.begin(), outcome.report.end(), '\n') == 5 + 12 * 4);
    CHECK(counts.filesTaken == 12L * 4);
    CHECK(counts.listingsTaken == 12L);
    CHECK(counts.misses == 0L);
}

// A file replaced by another after its head was read ahead: our library reads the rest
// from the file only while it is the one the head came from, else it reads the new one
// whole; the row is that of one version, never a mix.
TEST_CASE("heldBytesAndTheFileAgree") {
    const struct {
        std::string_view name;
        size_t newCover;
    } cases[] = {
        {"the same size", 400000},
        {"another size", 300000},
    };
    // The artist and comment stand after the cover, past what is read ahead.
    const auto version = [](const std::string& v, size_t cover) {
        return mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Latin1, "T" + v), mp3::picture(cover),
                              mp3::text("TPE1", mp3::Enc::Latin1, "A" + v),
                              mp3::comment(mp3::Enc::Latin1, "", "C" + v)}) +
               mp3::frames(3);
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        const std::string path = f.tree + "/target.mp3";
        mp3::writeFile(path, version("1", 400000));
        FolderCache cache;
        const auto start = cache.entries(f.tree);
        ReadAhead ahead(f.tree, start, NamePattern("*.mp3"));
        const auto held = ahead.takeFile(path);
        REQUIRE(held);
        CHECK(held->head.size() < 400000);
        mp3::writeFile(f.tree + "/new.part", version("2", c.newCover));
        fs::rename(f.tree + "/new.part", path);

        Vbmp3Library library;
        OpenInfo fromFile{}, fromBytes{};
        TagInfo tagFromFile{}, tagFromBytes{};
        CHECK(library.open(path.c_str(), &fromFile));
        CHECK(library.getTagInfo(&tagFromFile));
        const Vbmp3Bytes bytes = vbmp3Bytes(*held);
        CHECK(library.openBytes(path.c_str(), &bytes, &fromBytes));
        CHECK(library.getTagInfo(&tagFromBytes));
        library.close();
        CHECK(std::string(fromBytes.title) == "T2");
        CHECK(std::string(tagFromBytes.artist) == "A2");
        CHECK(std::memcmp(&fromFile, &fromBytes, sizeof fromFile) == 0);
        CHECK(std::memcmp(&tagFromFile, &tagFromBytes, sizeof tagFromFile) == 0);
    }
}

// Every report, count, label and message is the same with the read-ahead and without it,
// on trees with what real trees hold.
TEST_CASE("sameSearchWithAndWithout") {
    const struct {
        std::string_view name;
        std::string kind;
    } cases[] = {
        {"links and names", "names"},
        {"a full list", "full"},
        {"a folder removed during the walk", "removed"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        const std::string& root = f.tree;
        std::function<void(int, StandInWindow&)> atFirstFolder;
        for (const char* folder : {"/a/b/c", "/Caf\xe9/\x83\x41\x83\x6a", "/d", "/e/f"})
            fs::create_directories(root + folder);
        int n = 0;
        for (const char* file :
             {"/a/1.mp3", "/a/b/c/2.MP3", "/Caf\xe9/Mot\xf6rhead.mp3",
              "/Caf\xe9/\x83\x41\x83\x6a/\x8b\xc8.mp3", "/d/x.mp3", "/e/f/y.mp3", "/top.mp3"}) {
            ++n;
            mp3::writeFile(root + file, taggedMp3("t" + std::to_string(n), n % 3 ? 0 : 50000));
        }
        mp3::writeFile(root + "/d/untagged.mp3", mp3::frames(3));
        mp3::writeFile(root + "/d/text.mp3", "no audio");
        REQUIRE(::symlink((root + "/a").c_str(), (root + "/d/loop").c_str()) == 0);
        REQUIRE(::symlink((root + "/top.mp3").c_str(), (root + "/e/link.mp3").c_str()) == 0);
        if (c.kind == "full") {
            const std::string many = root + "/a/many"; // the last folder the walk enters
            fs::create_directories(many);
            for (int i = 0; i <= FileList::Capacity; ++i)
                touch(many + "/" + std::to_string(i) + ".mp3");
        }
        const std::string work = f.work;
        // Removed at the start folder's entry, before the walk or the read-ahead went in.
        const std::string gone = root + "/d";
        const std::string kept = (f.base() / "d").string();
        if (c.kind == "removed")
            atFirstFolder = [&](int entered, StandInWindow&) {
                if (entered == 0)
                    fs::rename(gone, kept);
            };

        const Outcome without = searchFromWindow(root, work, false, atFirstFolder);
        if (c.kind == "removed")
            fs::rename(kept, gone);
        const Outcome with = searchFromWindow(root, work, true, atFirstFolder);
        CHECK(with.report == without.report);
        CHECK(with.texts == without.texts);
        CHECK(with.messages == without.messages);
        CHECK(with.endCodes == without.endCodes);
        CHECK(without.messages.size() == (c.kind == "names" ? 0u : 1u));
        CHECK(std::count(without.report.begin(), without.report.end(), '\n') >
              (c.kind == "names" ? 10 : 5));
    }
}
