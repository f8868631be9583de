// The read-ahead: one reader makes the walk's requests, more join only where the storage makes
// the walk wait, and they hand the walk every listing and every file's result in its order;
// the search is the same as without them; Cancel and closing never wait on the storage, from
// the first request on; a request short of resources is made again; a fault ahead is only a
// miss.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "allocationfaults.h"
#include "lists/dirlist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "mp3builder.h"
#include "search/readahead.h"
#include "search/searchcommand.h"
#include "search/storagewait.h"
#include "search/walkorder.h"
#include "searchfolders.h"
#include "standinwindow.h"
#include "tags_report/filereader.h"
#include "tags_report/runerror.h"
#include "tags_report/vbmp3library.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Text = WindowControls::Text;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

std::string taggedMp3(const std::string& title, size_t cover = 0) {
    std::vector<mp3::Frame> frames;
    // Cover art before the text, as many rippers write it.
    if (cover)
        frames.push_back(mp3::picture(cover));
    frames.push_back(mp3::text("TIT2", mp3::Enc::Utf8, title));
    frames.push_back(mp3::text("TPE1", mp3::Enc::Utf8, "Artist"));
    return mp3::id3v2(3, frames) + mp3::frames(3) + mp3::ape({{"Comment", "from the tail"}}) +
           mp3::id3v1({"v1", "v1", "", "", ""});
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty file, made with plain system calls: a full list takes thousands.
void touch(const std::string& path) {
    close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
}

bool contains(const Strings& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string lastPart(const std::string& path) {
    return fs::path(path).filename().string();
}

// Builds `count` folders below `folder`, each with `files` tagged files named after the
// folder, and `depth` - 1 levels below each.
void makeTree(const std::string& folder, int count, int files, int depth) {
    for (int f = 0; f < count; ++f) {
        const std::string sub = folder + '/' + char('a' + f);
        REQUIRE(fs::create_directories(sub));
        const std::string prefix = char('a' + f) + std::to_string(depth);
        for (int i = 0; i < files; ++i)
            mp3::writeFile(sub + '/' + prefix + std::to_string(i) + ".mp3",
                           taggedMp3(prefix + std::to_string(i), i % 2 ? 40000 : 0));
        if (depth > 1)
            makeTree(sub, count, files, depth - 1);
    }
}

// Every request, the walk's and the readers': recorded with its thread, held at a gate named
// by the request's last part until released, slowed, or made to fail: short of memory (every
// time, or the first time a path is asked for), or a folder that cannot be read the first time.
class Requests {
public:
    std::string gate;
    std::string throws;
    std::string throwsOnce;
    std::string failsOnce;
    std::chrono::microseconds delay{0};

    void operator()(const std::string& path) {
        const std::string name = lastPart(path);
        std::unique_lock<std::mutex> lock(mutex_);
        const bool first = std::none_of(seen_.begin(), seen_.end(),
                                        [&](const auto& request) { return request.first == path; });
        seen_.emplace_back(path, std::this_thread::get_id());
        if (name == throws || (name == throwsOnce && first))
            throw std::bad_alloc();
        if (name == failsOnce && first)
            throw folderError(EIO, path);
        if (name == gate) {
            ++atGate_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            --atGate_;
            changed_.notify_all();
        }
        lock.unlock();
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
    }
    bool atGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        return atGate_ > 0;
    }
    bool waitAtGate() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 1min, [&] { return atGate_ > 0; });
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
    // Until no request waits at the gate any more, or a minute.
    void waitUntilPassed() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 1min, [&] { return atGate_ == 0; });
    }
    // Whether `path` was never asked for yet.
    bool firstTime(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::none_of(seen_.begin(), seen_.end(),
                            [&](const auto& request) { return request.first == path; });
    }
    // The paths requested on `thread`, or on any other thread.
    Strings on(std::thread::id thread, bool same) {
        std::lock_guard<std::mutex> lock(mutex_);
        Strings paths;
        for (const auto& [path, id] : seen_)
            if ((id == thread) == same)
                paths.push_back(path);
        return paths;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, std::thread::id>> seen_;
    int atGate_ = 0;
    bool released_ = false;
};

// Settings whose requests all go through `requests`.
ReadAhead::Settings through(const std::shared_ptr<Requests>& requests, int readers = 8) {
    ReadAhead::Settings settings;
    settings.limits.threads = readers;
    settings.beforeRequest = [requests](const std::string& path) { (*requests)(path); };
    return settings;
}

// Lets the held requests go after a minute, should the test wait for them: it then fails
// instead of hanging.
class Watchdog {
public:
    explicit Watchdog(std::function<void()> rescue)
        : thread_([this, rescue = std::move(rescue)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, 1min, [&] { return over_; })) {
                  fired = true;
                  rescue();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    std::atomic<bool> fired{false};

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    std::thread thread_;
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
// folder's entry with the number of folders entered before it; `onInput` whenever the window
// takes input (only while the walk waits for a reader, since the walk's own pumps are
// replaced here).
Outcome searchFromWindow(const std::string& tree, const std::string& work, bool readAhead,
                         const std::function<void(int, StandInWindow&)>& atPump,
                         ReadAhead::Settings settings = {}, ReadAhead::Counts* counts = nullptr,
                         const std::function<void(StandInWindow&)>& onInput = {}) {
    StandInWindow w({tree});
    w.main.searchCommand().setReadAhead(readAhead);
    w.main.searchCommand().setReadAheadSettings(std::move(settings));
    int entered = 0;
    w.main.searchCommand().walk().pump = [&] {
        if (atPump)
            atPump(entered, w);
        ++entered;
    };
    if (onInput)
        w.controls.onInput = [&] { onInput(w); };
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

long rows(const Outcome& outcome) {
    return long(std::count(outcome.report.begin(), outcome.report.end(), '\n')) - 5;
}

using Folders = SearchFolders;

} // namespace

// The rule that starts the readers: most of the recent requests waited on the storage, and
// old samples are forgotten, so that a slow burst does not count for the rest of the search.
TEST_CASE("storageWaitsAreToldByTheRecentRequests") {
    CHECK(!waitedOnStorage(40us));
    CHECK(waitedOnStorage(StorageWait));
    CHECK(waitedOnStorage(2ms));
    const struct {
        std::string_view name;
        Strings requests; // "s" slow, "f" fast
        bool waits;
    } cases[] = {
        {"the first few slow", {"s", "s", "s", "s", "f", "f"}, false},
        {"eight slow ones", {"s", "s", "s", "s", "s", "s", "s", "s"}, true},
        {"a slow one now and then", {"f", "f", "s", "f", "f", "f", "s", "f"}, false},
        {"half of them",
         {"s", "f", "s", "f", "s", "f", "s", "f", "s", "f", "s", "f", "s", "f", "s", "f"},
         true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        StorageSamples s;
        for (const std::string& r : c.requests)
            s = sampled(s, r == "s");
        CHECK(storageWaits(s) == c.waits);
    }
    // A burst of slow requests long ago, then a warm cache.
    StorageSamples s;
    for (int i = 0; i < 40; ++i)
        s = sampled(s, true);
    for (int i = 0; i < 200; ++i)
        s = sampled(s, false);
    CHECK(!storageWaits(s));
    CHECK(s.watched < RecentRequests);
}

// A walk of a real tree takes every listing and every file's result from the readers, in its
// order, each result the library's own; folders that are no part of the walk are never read.
TEST_CASE("walkTakesEverythingFromTheReaders") {
    Folders f;
    const std::string& tree = f.tree;
    int n = 0;
    for (const std::string folder : {"a", "a/x", "a/y", "b", "c/d/e", "\xe9t\xe9"}) {
        const std::string path = tree + '/' + folder;
        fs::create_directories(path);
        for (int i = 0; i < (folder == "b" ? 19 : 3); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%02d.mp3", ++n);
            // An empty file and one that is no MP3: outcomes like any other.
            mp3::writeFile(path + name,
                           i == 9   ? ""
                           : i == 2 ? "no audio"
                                    : taggedMp3("t" + std::to_string(n), n % 2 ? 40000 : 0));
        }
    }
    mp3::writeFile(tree + "/skip.txt", "not matched");
    REQUIRE(::symlink((tree + "/a").c_str(), (tree + "/link").c_str()) == 0);

    Vbmp3Library library;
    // The window's fields, and the whole record the catalogue for scripts takes.
    for (const auto reach : {FileReader::Reach::Window, FileReader::Reach::Whole}) {
        CAPTURE(int(reach));
        const FileReader reader(library, CodePage::system(), reach);
        auto requests = std::make_shared<Requests>();
        FolderCache cache;
        ReadAhead::Settings settings = through(requests);
        settings.startAtOnce = true;
        ReadAhead ahead(
            tree, nullptr, NamePattern("*.MP3"), [&] { return reader; }, [] { return false; },
            settings);
        cache.setSearching(true);
        cache.setSource(&ahead);
        // The walk: subfolders from the last, then the files.
        Strings files;
        std::function<void(const std::string&)> walk = [&](const std::string& folder) {
            const auto entries = cache.entries(folder);
            for (auto left = std::ptrdiff_t(entries->subfolders.size()); left > 0; --left)
                walk(folder + '/' + entries->subfolders[size_t(subfolderIndex(left))]);
            for (const std::string& name : *entries->filesMatching(NamePattern("*.MP3"))) {
                const std::string path = folder + '/' + name;
                files.push_back(path);
                FileResult taken{ReadInfo{}}, own;
                // nothing left over from before
                memset(&std::get<ReadInfo>(taken), 0x55, sizeof(ReadInfo));
                CHECK(ahead.take(path, taken));
                reader.read(path, reader.pagePath(path, name), own);
                CAPTURE(path);
                REQUIRE(taken.index() == own.index());
                if (const auto* info = std::get_if<ReadInfo>(&own))
                    CHECK(std::memcmp(&std::get<ReadInfo>(taken), info, sizeof *info) == 0);
                else
                    CHECK(std::get<FileRecord>(taken) == std::get<FileRecord>(own));
            }
        };
        walk(tree);

        CHECK(files.size() == size_t(n));
        const ReadAhead::Counts counts = ahead.counts();
        CHECK(counts.readers == 8);
        CHECK(counts.filesTaken == long(n));
        CHECK(counts.listingsTaken == 9); // the start folder's too
        CHECK(counts.misses == 0L);
        // Only the readers asked the storage, and never for the link.
        CHECK(requests->on(std::this_thread::get_id(), true).empty());
        for (const std::string& path : requests->on(std::this_thread::get_id(), false))
            CHECK(path.find("/link") == std::string::npos);
        ahead.stop();
        ahead.waitUntilGone();
    }
}

// Where the storage answers at once, one reader makes the walk's requests, each once. Where they
// wait on it, the other readers join. Either way the walk asks the storage for nothing, and the
// search is byte for byte the one without the read-ahead.
TEST_CASE("readersOnlyWhereTheStorageWaits") {
    const struct {
        std::string_view name;
        std::string shape;
        int slowUs;
    } cases[] = {
        {"fast storage", "tree", 0},
        {"slow storage, a tree", "tree", 1500},
#if defined(__linux__)
        // A cold solid-state disc: every request waits, if briefly.
        {"fast storage that waits", "tree", 50},
#endif
        {"slow storage, one wide folder", "flat", 1500},
        {"slow storage, files beside folders", "mixed", 1500},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Folders f;
        if (c.shape != "flat")
            makeTree(f.tree, 3, 3, 2);
        if (c.shape != "tree")
            for (int i = 0; i < 30; ++i)
                mp3::writeFile(f.tree + "/f" + std::to_string(i) + ".mp3",
                               taggedMp3("f" + std::to_string(i), i % 3 ? 0 : 60000));
        auto requests = std::make_shared<Requests>();
        ReadAhead::Counts counts;
        const Outcome without = searchFromWindow(f.tree, f.work, false, {});
        Outcome with;
        // A machine busy with other work makes fast storage look slow now and then: of three
        // searches there, one starts no more readers.
        for (int tries = 0; tries == 0 || (c.slowUs == 0 && tries < 3 && counts.readers > 1);
             ++tries) {
            requests = std::make_shared<Requests>();
            requests->delay = std::chrono::microseconds(c.slowUs);
            with = searchFromWindow(f.tree, f.work, true, {}, through(requests), &counts);
        }
        CHECK(with == without);
        CHECK(rows(without) == (c.shape == "tree" ? 36 : c.shape == "flat" ? 30 : 66));
        CHECK(requests->on(std::this_thread::get_id(), true).empty());
        // Every folder listed once, the start folder among them, and every file read once.
        const long folders = 1 + (c.shape != "flat" ? 12 : 0);
        CHECK(long(requests->on(std::this_thread::get_id(), false).size()) ==
              rows(without) + folders);
        CHECK(counts.misses == 0);
        CHECK(counts.readers == (c.slowUs == 0 ? 1 : 8));
    }
}

// A wide folder's listing takes long on any storage: only narrow ones tell whether the storage
// makes the walk wait.
TEST_CASE("wideListingsDoNotStartReaders") {
    Folders f;
    for (int d = 0; d < 10; ++d) {
        const std::string folder = f.tree + "/" + std::to_string(d);
        REQUIRE(fs::create_directories(folder));
        for (int i = 0; i < 300; ++i)
            touch(folder + "/" + std::to_string(i) + ".txt");
        mp3::writeFile(folder + "/song.mp3", taggedMp3("song"));
    }
    ReadAhead::Settings settings;
    settings.listFolder = [](const std::string& path, const SpreadWork& spread) {
        std::this_thread::sleep_for(2ms);
        return readFolder(path, spread);
    };
    ReadAhead::Counts counts;
    const Outcome with = searchFromWindow(f.tree, f.work, true, {}, settings, &counts);
    CHECK(rows(with) == 10);
    CHECK(counts.readers == 1);
}

// A request is held at the gate: the very folder or file the walk needs next, once the other
// readers have joined; the start folder's listing, the search's first request; a folder a
// reader failed to list, on its second try; a file a reader was short of memory for, on its
// second try. A Cancel or the closing of the window ends the search at once, the rows written
// so far whole, without waiting for the storage.
TEST_CASE("cancelAndCloseNeverWaitOnStorage") {
    const struct {
        std::string_view name;
        std::string held;
        bool atOnce; // every reader from the start
        std::string failsFirst;
        long rowsBefore;
    } holds[] = {
        {"a folder", "0held", true, "", 40},
        {"a file", "held.mp3", true, "", 40},
        {"the start folder", "tree", false, "", 0},
        {"a folder tried again", "0held", false, "folder", 40},
        {"a file tried again", "held.mp3", false, "file", 40},
    };
    for (const auto& h : holds)
        for (const bool close : {false, true}) {
            CAPTURE(h.name);
            CAPTURE(close);
            Folders f;
            REQUIRE(lastPart(f.tree) == "tree");
            makeTree(f.tree, 4, 2, 2);
            // The folder the walk enters last; its file the last the walk reads in it.
            REQUIRE(fs::create_directories(f.tree + "/0held"));
            mp3::writeFile(f.tree + "/0held/held.mp3", taggedMp3("held"));
            auto requests = std::make_shared<Requests>();
            requests->gate = h.held;
            if (h.failsFirst == "folder")
                requests->failsOnce = h.held;
            if (h.failsFirst == "file")
                requests->throwsOnce = h.held;
            ReadAhead::Settings settings = through(requests, 4);
            settings.startAtOnce = h.atOnce;
            Watchdog watchdog([&] { requests->release(); });
            bool releasedAtEnd = true;
            int inputs = 0;
            ReadAhead::Counts counts;
            const Outcome outcome = searchFromWindow(
                f.tree, f.work, true, {}, settings, &counts, [&](StandInWindow& w) {
                    // The window takes input while the walk waits for the held request, once
                    // every file before it is read.
                    if (!requests->atGate() || w.main.foundCount != h.rowsBefore || inputs++ > 0)
                        return;
                    if (close)
                        w.main.unload();
                    else
                        w.main.cmdExitClick();
                    releasedAtEnd = requests->released();
                });
            const bool released = requests->released();
            requests->release();
            requests->waitUntilPassed();
            CHECK(!watchdog.fired);
            CHECK(!released);
            CHECK(!releasedAtEnd);
            CHECK(inputs >= 1);
            CHECK(requests->on(std::this_thread::get_id(), true).empty());
            CHECK(counts.retries == (h.failsFirst.empty() ? 0 : 1));
            // Whole rows of what was read before.
            CHECK(outcome.report.ends_with("\r\n"));
            CHECK(rows(outcome) == h.rowsBefore);
            if (close) {
                REQUIRE(!outcome.endCodes.empty());
                CHECK(outcome.endCodes[0] == 0);
            } else {
                CHECK(outcome.endCodes.empty());
                CHECK(outcome.texts.back() == "終了(&X)");
            }
        }
}

// The looks at the subfolders of a wide folder are shared by the readers that have nothing
// else to do, and the search is the one without the read-ahead; a look the storage holds keeps
// a Cancel waiting no more than any other request.
TEST_CASE("wideListingsLooksAreShared") {
    for (const bool held : {false, true}) {
        CAPTURE(held);
        Folders f;
        makeTree(f.tree, 4, 2, 2);
        // The folder the walk enters last.
        const std::string wide = f.tree + "/0wide";
        for (int i = 0; i < 40; ++i) {
            REQUIRE(fs::create_directories(wide + "/" + std::to_string(i)));
            mp3::writeFile(wide + "/" + std::to_string(i) + "/s.mp3", taggedMp3("s"));
        }
        const Outcome without = searchFromWindow(f.tree, f.work, false, {});
        auto requests = std::make_shared<Requests>();
        requests->gate = held ? "look" : "";
        requests->delay = 1ms;
        ReadAhead::Settings settings = through(requests);
        settings.startAtOnce = true;
        // Shared with the readers, which may outlive the search.
        struct Lookers {
            std::mutex mutex;
            std::vector<std::thread::id> ids;
        };
        const auto lookers = std::make_shared<Lookers>();
        settings.listFolder = [wide, requests, lookers](const std::string& path,
                                                        const SpreadWork& spread) {
            if (path != wide)
                return readFolder(path, spread);
            return readFolder(path, [&](size_t count, const std::function<void(size_t)>& job) {
                spread(count, [&, count](size_t i) {
                    // One look held: the others go on.
                    (*requests)(wide + (i + 1 == count ? "/look" : "/other"));
                    std::lock_guard<std::mutex> lock(lookers->mutex);
                    auto& ids = lookers->ids;
                    if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) == ids.end())
                        ids.push_back(std::this_thread::get_id());
                    job(i);
                });
            });
        };
        Watchdog watchdog([&] { requests->release(); });
        const Outcome with =
            searchFromWindow(f.tree, f.work, true, {}, settings, nullptr, [&](StandInWindow& w) {
                if (requests->atGate() && w.main.foundCount == 40)
                    w.main.cmdExitClick();
            });
        const bool released = requests->released();
        requests->release();
        requests->waitUntilPassed();
        CHECK(!watchdog.fired);
        CHECK(!released);
        if (held) {
            CHECK(rows(with) == 40);
            CHECK(with.texts.back() == "終了(&X)");
        } else {
            CHECK(with == without);
            std::lock_guard<std::mutex> lock(lookers->mutex);
            CHECK(lookers->ids.size() > 1);
        }
    }
}

// Eight readers, few descriptors and tight limits on what is held, on a wide and deep tree:
// the search ends (a watchdog cancels it otherwise), is the one without the read-ahead, and
// what was held stayed within the limits. Readers wait for nothing but work, so no reader can
// wait on a place another holds.
TEST_CASE("manyReadersWithinTheirLimits") {
    Folders f;
    makeTree(f.tree, 5, 3, 3);
    for (int i = 0; i < 40; ++i)
        mp3::writeFile(f.tree + "/c/w" + std::to_string(i) + ".mp3", taggedMp3("w"));
    const Outcome without = searchFromWindow(f.tree, f.work, false, {});
    for (const int descriptors : {4, 64}) {
        CAPTURE(descriptors);
        auto requests = std::make_shared<Requests>();
        ReadAhead::Settings settings = through(requests);
        settings.startAtOnce = true;
        settings.limits.descriptors = descriptors;
        settings.limits.files = 10;
        settings.limits.folders = 3;
        settings.limits.names = 10;
        std::atomic<bool> stuck{false};
        Watchdog watchdog([&] { stuck = true; });
        ReadAhead::Counts counts;
        const Outcome with =
            searchFromWindow(f.tree, f.work, true, {}, settings, &counts, [&](StandInWindow& w) {
                if (stuck)
                    w.main.cmdExitClick();
            });
        CHECK(!watchdog.fired);
        CHECK(with == without);
        CHECK(counts.readers == (descriptors == 4 ? 2 : 8));
        CHECK(counts.plan.peakFiles <= 10 + 8);
        CHECK(counts.plan.peakFolders <= 3 + 1); // and the one the walk waits for
        CHECK(counts.plan.peakNames <= 10 + 48); // and one listing, the widest
        CHECK(counts.misses == 0);
    }
}

// A thread the system refuses, a reader short of memory or of descriptors for a moment, and a
// process with too few to spare give the search it gives without the read-ahead: a file a
// reader was short for is read again by the reader, never by the walk.
TEST_CASE("faultsAheadAreMissesOrTriedAgain") {
    for (const std::string fault :
         {"no thread", "one thread", "bad_alloc", "reader short of descriptors", "descriptors"}) {
        CAPTURE(fault);
        Folders f;
        makeTree(f.tree, 4, 3, 2);
        auto requests = std::make_shared<Requests>();
        ReadAhead::Settings settings = through(requests, 4);
        settings.startAtOnce = true;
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
            requests->throwsOnce = "b11.mp3";
        std::vector<int> hog;
        if (fault == "reader short of descriptors") {
            // One reader, in the walk's order: every descriptor is taken before it opens one
            // file the first time, and given back before the next request.
            settings.limits.threads = 1;
            settings.beforeRequest = [requests, &hog](const std::string& path) {
                for (const int fd : hog)
                    close(fd);
                hog.clear();
                if (lastPart(path) == "b11.mp3" && requests->firstTime(path))
                    for (int fd; (fd = dup(0)) >= 0;)
                        hog.push_back(fd);
                (*requests)(path);
            };
        }
        rlimit usual{};
        REQUIRE(getrlimit(RLIMIT_NOFILE, &usual) == 0);
        const Outcome without = searchFromWindow(f.tree, f.work, false, {});
        if (fault == "descriptors") {
            // Room for the walk, none for a reader.
            rlimit low = usual;
            low.rlim_cur = rlim_t(
                std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()) +
                17);
            REQUIRE(setrlimit(RLIMIT_NOFILE, &low) == 0);
        }
        ReadAhead::Counts counts;
        const Outcome with = searchFromWindow(f.tree, f.work, true, {}, settings, &counts);
        setrlimit(RLIMIT_NOFILE, &usual);
        for (const int fd : hog)
            close(fd);
        CHECK(with == without);
        CHECK(rows(without) == 4 * 3 + 16 * 3);
        if (fault == "no thread" || fault == "descriptors")
            CHECK(counts.readers == 0);
        if (fault == "one thread" || fault == "reader short of descriptors")
            CHECK(counts.readers == 1);
        if (fault == "bad_alloc" || fault == "reader short of descriptors") {
            CHECK(counts.retries == 4); // every b11.mp3
            CHECK(counts.misses == 0);
            CHECK(requests->on(std::this_thread::get_id(), true).empty());
        }
    }
}

// Memory that cannot be had on any try is said as such: the file's outcome is the system's
// error, never a file that is no MPEG audio.
TEST_CASE("shortOnEveryTryIsSaid") {
    Folders f;
    mp3::writeFile(f.tree + "/a.mp3", taggedMp3("a"));
    mp3::writeFile(f.tree + "/b.mp3", taggedMp3("b"));
    Vbmp3Library library;
    const FileReader reader(library, CodePage::system());
    auto requests = std::make_shared<Requests>();
    requests->throws = "a.mp3";
    ReadAhead ahead(
        f.tree, nullptr, NamePattern("*.MP3"), [&] { return reader; }, [] { return false; },
        through(requests, 1));
    REQUIRE(ahead.take(f.tree));
    for (const std::string name : {"a.mp3", "b.mp3"}) {
        const std::string path = f.tree + "/" + name;
        FileResult result;
        REQUIRE(ahead.take(path, result));
        const ReadInfo& info = std::get<ReadInfo>(result);
        CHECK(info.opened == (name == "b.mp3"));
        CHECK(info.systemError == (name == "a.mp3" ? ENOMEM : 0));
    }
    CHECK(ahead.counts().retries == 7);
    ahead.stop();
    ahead.waitUntilGone();
}

// Memory running short inside our library's read on the readers (every fifth allocation of
// 4 KB or more the library's code makes there fails; the walk's thread is spared) leaves the
// file to be read again by a reader: every file gets its row, none is taken for no MPEG audio.
TEST_CASE("memoryShortInReadersIsTriedAgain") {
    Folders f;
    makeTree(f.tree, 4, 3, 2);
    const Outcome without = searchFromWindow(f.tree, f.work, false, {});
    // Loaded before the faults look for its code.
    Vbmp3Library library;
    const FileReader reader(library, CodePage::system());
    auto requests = std::make_shared<Requests>();
    // Two readers: each reads enough files for its count of allocations to reach a fault.
    ReadAhead::Settings settings = through(requests, 2);
    settings.startAtOnce = true;
    ReadAhead::Counts counts;
    Outcome with;
    long faults = 0;
    {
        const AllocationFaults failing({.every = 5, .minBytes = 4096});
        with = searchFromWindow(f.tree, f.work, true, {}, settings, &counts);
        faults = failing.faults();
    }
    CHECK(with == without);
    CHECK(rows(without) == 4 * 3 + 16 * 3);
    CHECK(faults > 0);
    CHECK(counts.retries > 0);
    CHECK(counts.misses == 0);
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
        {"an unreadable file", "unreadable"},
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
        if (c.kind == "unreadable")
            fs::permissions(root + "/d/x.mp3", fs::perms::none);
        // Removed at the start folder's entry, before the walk went in; with the read-ahead,
        // just before a reader lists it.
        const std::string gone = root + "/d";
        const std::string kept = (f.base() / "d").string();
        if (c.kind == "removed")
            atFirstFolder = [&](int entered, StandInWindow&) {
                if (entered == 0)
                    fs::rename(gone, kept);
            };
        auto requests = std::make_shared<Requests>();
        ReadAhead::Settings settings = through(requests);
        settings.startAtOnce = true;
        if (c.kind == "removed")
            settings.beforeRequest = [&, requests](const std::string& path) {
                if (path == gone && requests->firstTime(path))
                    fs::rename(gone, kept);
                (*requests)(path);
            };

        const Outcome without = searchFromWindow(root, f.work, false, atFirstFolder);
        if (c.kind == "removed")
            fs::rename(kept, gone);
        const Outcome with = searchFromWindow(root, f.work, true, {}, settings);
        CHECK(with.report == without.report);
        CHECK(with.texts == without.texts);
        CHECK(with.messages == without.messages);
        CHECK(with.endCodes == without.endCodes);
        CHECK(without.messages.size() == (c.kind == "names" || c.kind == "unreadable" ? 0u : 1u));
        CHECK(rows(without) > (c.kind == "names" || c.kind == "unreadable" ? 5 : 0));
        // Nothing past a folder the walk stops at is read, though its folders may be listed.
        Strings past;
        if (c.kind == "full")
            past = {"/a/b/c/2.MP3", "/a/1.mp3", "/top.mp3"};
        if (c.kind == "removed")
            past = {"/Caf\xe9/Mot\xf6rhead.mp3", "/a/1.mp3", "/top.mp3"};
        for (const std::string& file : past)
            for (const bool walk : {true, false}) {
                CAPTURE(walk);
                CAPTURE(file);
                CHECK(!contains(requests->on(std::this_thread::get_id(), walk), root + file));
            }
    }
}
