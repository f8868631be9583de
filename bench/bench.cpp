// tunerake_bench: the whole search in the real window against the bare file reads, on a warm
// cache, a cold cache and storage that waits on every request.
//
//   tunerake_bench [--sizes 1000,10000] [--keep DIR] [--big] [--reps N] [--seed N]
//                  [--no-exiftool] [--threads N] [--cold auto|fadvise|off] [--cold-reps N]
//                  [--latency-us N] [--latency-max FILES] [--latency-reps N] [--no-readahead]
//                  [--covers] [--nested N] [--load N] [--no-first-pass] [--cold-threads N]
//                  [--memory-only] [--search-program BENCH] [--cli PATH | --no-cli]
//   tunerake_bench --smoke [...]
//
// Each size gets a corpus (generated, or reused from DIR with --keep), one untimed pass to
// bring its files into the page cache, then the best of N runs of:
//   search     the Search click in the real window (offscreen), in a fresh process of its own
//              so that its peak resident memory is its own;
//   seq floor  walk the tree, open each .mp3, read its first 10 and last 128 bytes, close;
//   par floor  the same listings and reads on 32 threads, in no order;
//   id3 floors what a reader knowing ID3v2 must read (4 KB at the start and at each frame
//              header past it, the last 128 bytes), on one thread and, in no order, on 32
//              threads (8 on a cold cache, --cold-threads);
//   library    our MP3 library on the same files (collected beforehand), against the floor's
//              reads of the same list without the walk;
//   exiftool   where it is installed.
//   console    tunerake-cli (the one beside the benchmark, or --cli PATH) on the same folder,
//              in turns with the search, warm, cold and through the mirror below; --no-cli
//              leaves it out.
//   loaded     the search with and without the read-ahead, in pairs, each pair's order
//              alternated, and the sequential floor, while --load N (default 2) processes
//              that only compute run beside them: the median of the pairs' ratios.
// --covers: a corpus like real rips (about 110 KB of audio, cover art of 30 to 500 KB in
// every ID3v2 tag). --nested N: the files shared by a chain of N folders, each in the last.
// Then search and floors again on a cold cache (each run after the cache is emptied), and
// through tunerake_slowfs, a mirror of the corpus that waits 1 ms on every request, once each
// (--no-first-pass: each timed walk the first through a mount of its own).
// --memory-only: the search's peak memory with and without the read-ahead, warm and through
// the mirror. --search-program BENCH: the search run by another build's benchmark.
#include "childprocess.h"
#include "corpus.h"
#include "floors.h"
#include "main_window/qt/messagebox.h"
#include "main_window/qt/tunerakewindow.h"
#include "pagecache.h"
#include "search/searchcommand.h"
#include "slowmount.h"
#include "vbmp3.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* Machine = "bench";
constexpr const char* WindowReport = "bench-c.csv"; // the machine's, on drive c
constexpr const char* ConsoleReport = "console.csv";
constexpr int HeaderLines = 5;

// Rows of a report, or -1 when it cannot be read.
long reportRows(const std::string& path) {
    long rows = -HeaderLines;
    std::ifstream report(path, std::ios::binary);
    for (std::string line; std::getline(report, line);)
        ++rows;
    return std::max(rows, -1L);
}

// Whether two reports hold the same rows; their headers tell the time, which differs.
bool sameRows(const std::string& a, const std::string& b) {
    const auto rows = [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        for (int i = 0; i < HeaderLines; ++i) {
            if (!std::getline(in, line))
                return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::optional<std::string> first = rows(a);
    return first && first == rows(b);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of this process so far, all its threads.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// --- the search, in a process of its own ---

// The options after the corpus and work folders: --no-readahead (for the read-ahead's switch)
// and --counts FILE (requests of tunerake_slowfs during the search alone).
struct SearchOptions {
    bool noReadahead = false;
    std::string countsFile;
    int cancelAfterMs = 0; // click Cancel this long after Search; 0: never
    // The benchmark whose --search-only runs the search (another build of the program); empty:
    // this one.
    std::string program;
};

int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

int searchOnly(int argc, char** argv, const char* corpusDir, const char* workDir,
               const SearchOptions& options) {
    QApplication app(argc, argv);
    if (!QDir::setCurrent(QFile::decodeName(workDir))) {
        std::fprintf(stderr, "cannot enter %s\n", workDir);
        return 1;
    }
    int messages = 0;
    setMessageHook([&](const QString& text) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
    });
    int endCode = -1;
    TunerakeWindow window(
        {std::string(QFile::encodeName(QFile::decodeName(corpusDir)).constData())});
    window.behaviour().setProcessEnd([&](int code) { endCode = code; });
    window.Text1->setText(QString::fromLatin1(Machine));
    window.behaviour().searchCommand().setReadAhead(!options.noReadahead);
    window.show();
    QCoreApplication::processEvents();

    std::optional<RequestCounter> counter;
    if (!options.countsFile.empty())
        counter.emplace(options.countsFile);
    const RequestTally before = counter ? counter->read() : RequestTally{};
    // Cancel, as a click delivered by the walk's event pump: how long until the search ends.
    const int threadsBefore = threadCount();
    std::optional<Clock::time_point> cancelled;
    if (options.cancelAfterMs > 0)
        QTimer::singleShot(options.cancelAfterMs, &window, [&] {
            cancelled = Clock::now();
            window.cmdExit->click();
        });
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    window.cmdSearch->click(); // returns when the report is closed
    const double seconds = secondsSince(start);
    const double cpu = cpuSeconds() - cpuBefore;
    const double cancelSeconds =
        cancelled ? std::chrono::duration<double>(Clock::now() - *cancelled).count() : -1;
    const int threadsAfter = threadCount();
    const RequestTally requests = counter ? counter->read() - before : RequestTally{};

    std::printf("search %.6f %ld %d %ld %d %d\n", seconds, reportRows(WindowReport),
                window.behaviour().foundCount, peakResidentKb(), messages, endCode);
    std::printf("requests");
    for (uint64_t n : requests.n)
        std::printf(" %llu", static_cast<unsigned long long>(n));
    std::printf("\ncpu %.6f\n", cpu);
    if (cancelled)
        std::printf("cancel %.6f threads %d %d\n", cancelSeconds, threadsBefore, threadsAfter);
    std::fflush(stdout);
    setMessageHook({});
    return 0;
}

// --floor-only DIR [THREADS] [--counts FILE]: the parallel ID3v2 floor alone, in a process of its
// own, so that an outside timer can take it in turns with --search-only.
int floorOnly(int argc, char** argv) {
    const std::string dir = argv[2];
    int threads = 32;
    std::string countsFile;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc)
            countsFile = argv[++i];
        else
            threads = std::max(1, std::atoi(argv[i]));
    }
    std::optional<RequestCounter> counter;
    if (!countsFile.empty())
        counter.emplace(countsFile);
    const RequestTally before = counter ? counter->read() : RequestTally{};
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    const floors::Walk w = floors::parallel(dir, threads, floors::Reads::Id3v2);
    const double seconds = secondsSince(start);
    const RequestTally requests = counter ? counter->read() - before : RequestTally{};
    std::printf("floor %.6f %ld %ld\nrequests", seconds, w.files, peakResidentKb());
    for (uint64_t n : requests.n)
        std::printf(" %llu", static_cast<unsigned long long>(n));
    std::printf("\ncpu %.6f\n", cpuSeconds() - cpuBefore);
    return 0;
}

struct SearchRun {
    bool ok = false;
    double seconds = 0;
    long rows = 0;
    long found = 0;
    long peakKb = 0;
    int messages = 0;
    double cpuSeconds = 0; // user and system time from the click to the closed report
    RequestTally requests; // through tunerake_slowfs only
};

SearchRun searchInChild(const std::string& corpusDir, const std::string& workDir,
                        const SearchOptions& options) {
    SearchRun r;
    const std::string program = options.program.empty() ? selfPath() : options.program;
    std::vector<std::string> args{program, "--search-only", corpusDir, workDir};
    if (options.noReadahead)
        args.push_back("--no-readahead");
    if (!options.countsFile.empty())
        args.insert(args.end(), {"--counts", options.countsFile});
    const Child child = runChild(args, false);
    std::istringstream in(child.out);
    std::string tag;
    std::string requestsTag;
    int endCode = 0;
    in >> tag >> r.seconds >> r.rows >> r.found >> r.peakKb >> r.messages >> endCode >> requestsTag;
    for (uint64_t& n : r.requests.n)
        in >> n;
    r.ok = child.ok && in && tag == "search" && requestsTag == "requests" && endCode == -1;
    // A build that does not tell its search's own time: the whole process's.
    std::string cpuTag;
    if (!(in >> cpuTag >> r.cpuSeconds) || cpuTag != "cpu")
        r.cpuSeconds = child.cpuSeconds;
    if (r.peakKb <= 0)
        r.peakKb = child.maxRssKb;
    if (!r.ok)
        std::fprintf(stderr, "search in %s failed: %s\n", corpusDir.c_str(), child.out.c_str());
    return r;
}

// The console program's search of dir, from its start to its exit: what a script that runs it
// waits for. Beyond the window's click-to-report it holds the process's start and end (see the
// empty-folder note). Its count of files found is not told (-1); its requests are counted on
// mount, where given.
SearchRun consoleInChild(const std::string& program, const std::string& dir,
                         const std::string& work, const SlowMount* mount = nullptr) {
    const std::string report = work + "/" + ConsoleReport;
    const RequestTally before = mount ? mount->requests() : RequestTally{};
    // -q: per-file failures only, and those go with the rest of its output to /dev/null.
    const Child child = runChild({program, "-q", "-m", Machine, "-o", report, dir}, true);
    SearchRun r;
    r.ok = child.ok;
    r.seconds = child.seconds;
    r.rows = reportRows(report);
    r.found = -1;
    r.peakKb = child.maxRssKb;
    r.cpuSeconds = child.cpuSeconds;
    if (mount)
        r.requests = mount->requests() - before;
    if (!r.ok)
        std::fprintf(stderr, "%s on %s failed\n", program.c_str(), dir.c_str());
    return r;
}

// --- the library ---

long libraryList(const std::vector<std::string>& files) {
    long tagged = 0;
    OpenInfo open{};
    TagInfo tags{};
    for (const std::string& f : files) {
        if (vbmp3_open(f.c_str(), &open) == 0)
            continue;
        if (vbmp3_getTagInfo(&tags) != 0)
            ++tagged;
        vbmp3_close();
    }
    return tagged;
}

// Reads every byte any reader may touch: the whole of a small file, the two ends of a big one.
// Done before every timed run: some machines drop file pages that nobody touched for a while
// (ours after about a minute), and a run that reads from disc times the disc.
void warmCache(const std::string& root) {
    std::vector<char> buf(256 * 1024);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        const int fd = open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        fstat(fd, &st);
        const off_t headEnd = std::min<off_t>(st.st_size, static_cast<off_t>(buf.size()));
        for (off_t at = 0; at < headEnd;) {
            const ssize_t n = pread(fd, buf.data(), static_cast<size_t>(headEnd - at), at);
            if (n <= 0)
                break;
            at += n;
        }
        const off_t tailStart = std::max(headEnd, st.st_size - 64 * 1024);
        for (off_t at = tailStart; at < st.st_size;) {
            const ssize_t n = pread(fd, buf.data(), static_cast<size_t>(st.st_size - at), at);
            if (n <= 0)
                break;
            at += n;
        }
        close(fd);
    }
}

template <typename F> double timed(F&& f) {
    const auto start = Clock::now();
    f();
    return secondsSince(start);
}

bool haveProgram(const char* name) {
    const char* pathEnv = std::getenv("PATH");
    std::istringstream dirs(pathEnv ? pathEnv : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        if (access((fs::path(d) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// --- the benchmark ---

constexpr int ExiftoolReps = 3;
constexpr int SkippedExit = 77; // ctest's "skipped" for the smoke run through the mirror
constexpr double Never = std::numeric_limits<double>::infinity();

struct Settings {
    std::vector<int> sizes{1000, 10000};
    std::optional<std::string> keep;
    bool big = false;
    bool smoke = false;
    bool exiftool = true;
    int reps = 3;
    uint64_t seed = 1;
    int threads = 32;              // of the parallel floors
    int coldThreads = 8;           // of the parallel ID3v2 floor on a cold cache
    std::string cold = "auto";     // auto: drop_caches where allowed, else posix_fadvise
    int coldReps = 3;              // at most reps
    std::optional<long> latencyUs; // default 1000; 0: no run through tunerake_slowfs
    int latencyMax = 10000;        // files: at 1 ms a search of 10,000 takes two minutes
    int latencyReps = 1;
    bool firstPass = true; // the untimed pass through a new mount
    bool covers = false;
    int nested = 0;
    int load = 2;            // processes that only compute, beside the loaded run
    bool memoryOnly = false; // the search's peak memory with and without the read-ahead only
    SearchOptions search;
    std::string console; // tunerake-cli; empty: not run
};

// One line of the storage table: the best times of the search and of the floors on one kind
// of store, and, through tunerake_slowfs, the requests of each.
struct StoreRow {
    std::string store;
    int reps = 0;
    double search = Never;
    double seqFloor = Never;
    double parFloor = Never;
    // The floors that read as a reader knowing ID3v2 must; the parallel one on id3Threads.
    double id3Seq = Never;
    double id3Par = Never;
    int id3Threads = 0;
    // Processor time (user and system) of the runs timed best.
    double searchCpu = 0;
    double id3SeqCpu = 0;
    double id3ParCpu = 0;
    bool counted = false;
    RequestTally searchRequests;
    RequestTally seqRequests;
    RequestTally parRequests;
    RequestTally id3ParRequests;
    // The console program's best run, and its time over the window's in each round.
    double console = Never;
    double consoleCpu = 0;
    RequestTally consoleRequests;
    std::vector<double> consoleRatios;
};

// Runs first, then second, or the other way round in odd rounds: the machine's speed drifts,
// and neither should always have the fresher stretch of it.
template <typename First, typename Second> void inTurns(int round, First&& first, Second&& second) {
    if (round % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

// Times a floor, keeping its time and processor time when it is the best so far.
template <typename Walk> floors::Walk timeFloor(Walk&& walk, double& best, double* bestCpu) {
    floors::Walk w;
    const double cpuBefore = cpuSeconds();
    const double t = timed([&] { w = walk(); });
    if (t < best) {
        best = t;
        if (bestCpu)
            *bestCpu = cpuSeconds() - cpuBefore;
    }
    return w;
}

struct Result {
    int size = 0;
    corpus::Summary corpus;
    SearchRun search; // best time; peak the highest of the runs
    double floorSeconds = 0;
    double floorListSeconds = 0;
    double librarySeconds = 0;
    std::optional<double> exiftoolSeconds;
    SearchRun wideSearch;
    double wideFloorSeconds = 0;
    std::vector<StoreRow> stores;
    std::vector<std::string> notes; // how the cold and the slow runs went, the loaded run
    bool slowSkipped = false;       // this system cannot mount tunerake_slowfs
    bool ok = true;
};

std::string corpusFolder(const std::string& base, int size, const Settings& s) {
    return base + "/files-" + std::to_string(size) + (s.big ? "-big" : "") +
           (s.covers ? "-covers" : "") + (s.nested ? "-nested" + std::to_string(s.nested) : "");
}

corpus::Summary prepare(const std::string& dir, int size, const Settings& s) {
    corpus::Summary summary;
    if (corpus::readSummary(dir, summary) && summary.files == size && summary.seed == s.seed &&
        summary.big == s.big && summary.covers == s.covers && summary.nested == s.nested) {
        std::printf("  reusing the corpus in %s\n", dir.c_str());
        return summary;
    }
    fs::remove_all(dir);
    const auto start = Clock::now();
    summary = corpus::generate(
        dir, {.files = size, .seed = s.seed, .big = s.big, .covers = s.covers, .nested = s.nested});
    std::printf("  generated %d .mp3 files (%d MPEG audio), %d others, %d folders in %.1f s\n",
                summary.files, summary.rows, summary.otherFiles, summary.folders,
                secondsSince(start));
    return summary;
}

void progress(const char* what) {
    std::printf("  %s...\n", what);
    std::fflush(stdout);
}

// Whether a run did the whole work: every row written, every file read (where its count of files
// is told). Without a corpus, only whether it ran.
bool checkSearch(const SearchRun& run, const corpus::Summary* expected, const char* store) {
    if (!expected)
        return run.ok;
    const corpus::Summary& c = *expected;
    if (run.ok && run.rows == c.rows && (run.found < 0 || run.found == c.files) &&
        run.messages == 0)
        return true;
    std::fprintf(stderr,
                 "%s: the search wrote %ld rows for %ld files (expected %d for %d), %d messages\n",
                 store, run.rows, run.found, c.rows, c.files, run.messages);
    return false;
}

// Checks the console program's run of a round and keeps it beside the window's run. Where both
// searched the same folder, their rows must be the same to the byte.
bool keepConsole(StoreRow& row, const SearchRun& run, const SearchRun& window,
                 const corpus::Summary* expected, const std::string& work, bool sameFolder) {
    const std::string store = row.store + ", console";
    bool ok = checkSearch(run, expected, store.c_str());
    if (ok && sameFolder && !sameRows(work + "/" + WindowReport, work + "/" + ConsoleReport)) {
        std::fprintf(stderr, "%s: the rows differ from the window's\n", store.c_str());
        ok = false;
    }
    if (run.seconds < row.console) {
        row.console = run.seconds;
        row.consoleCpu = run.cpuSeconds;
        row.consoleRequests = run.requests;
    }
    row.consoleRatios.push_back(run.seconds / window.seconds);
    return ok;
}

bool checkFloor(const floors::Walk& w, const corpus::Summary* expected, const char* floor) {
    if (!expected || w.files == expected->files)
        return true;
    std::fprintf(stderr, "the %s found %ld .mp3 files, the corpus has %d\n", floor, w.files,
                 expected->files);
    return false;
}

// Runs the search and both floors reps times, each after prepare(), and keeps the best of
// each. Both floors run right after each search: the machine's speed drifts, and all bests
// should come from the same stretch of it. The search's peak is the highest seen.
template <typename Prepare>
StoreRow timeStore(const char* store, int reps, const std::string& dir, const std::string& work,
                   const corpus::Summary* c, const Settings& s, int id3Threads, Prepare&& prepare,
                   SearchRun* bestRun, bool& ok) {
    StoreRow row;
    row.store = store;
    row.reps = reps;
    row.id3Threads = id3Threads;
    long peak = 0;
    for (int i = 0; i < reps && ok; ++i) {
        SearchRun run, console;
        inTurns(
            i,
            [&] {
                prepare();
                run = searchInChild(dir, work, s.search);
            },
            [&] {
                if (s.console.empty())
                    return;
                prepare();
                console = consoleInChild(s.console, dir, work);
            });
        ok = checkSearch(run, c, store);
        if (!s.console.empty())
            ok = keepConsole(row, console, run, c, work, true) && ok;
        peak = std::max(peak, run.peakKb);
        if (bestRun && run.seconds < row.search)
            *bestRun = run;
        if (run.seconds < row.search)
            row.searchCpu = run.cpuSeconds;
        row.search = std::min(row.search, run.seconds);
        floors::Walk w;
        prepare();
        row.seqFloor = std::min(row.seqFloor, timed([&] { w = floors::sequential(dir); }));
        ok = ok && checkFloor(w, c, "sequential floor");
        prepare();
        row.parFloor = std::min(row.parFloor, timed([&] { w = floors::parallel(dir, s.threads); }));
        ok = ok && checkFloor(w, c, "parallel floor");
        prepare();
        w = timeFloor([&] { return floors::sequential(dir, nullptr, true, floors::Reads::Id3v2); },
                      row.id3Seq, &row.id3SeqCpu);
        ok = ok && checkFloor(w, c, "sequential ID3v2 floor");
        prepare();
        w = timeFloor([&] { return floors::parallel(dir, id3Threads, floors::Reads::Id3v2); },
                      row.id3Par, &row.id3ParCpu);
        ok = ok && checkFloor(w, c, "parallel ID3v2 floor");
    }
    if (bestRun)
        bestRun->peakKb = peak;
    return row;
}

// Processes that only compute, as other programs on a user's machine; stopped by the destructor.
class CpuLoad {
public:
    explicit CpuLoad(int n) {
        for (int i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~CpuLoad() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::vector<pid_t> pids_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ratioText(double x) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2fx", x);
    return buf;
}

// The search with and without the read-ahead on a warm cache with CPU-bound processes beside
// it: whether the read-ahead pays where the processor, not the storage, is what is short.
void measureLoaded(Result& r, const std::string& dir, const std::string& work, const Settings& s) {
    if (s.load <= 0)
        return;
    progress("warm, with processes that compute beside it");
    SearchOptions with = s.search;
    with.noReadahead = false;
    SearchOptions without = s.search;
    without.noReadahead = true;
    std::vector<double> withWithout, withSeq, withoutSeq;
    const CpuLoad load(s.load);
    for (int i = 0; i < s.reps && r.ok; ++i) {
        SearchRun a, b;
        const auto run = [&](SearchRun& into, const SearchOptions& o) {
            warmCache(dir);
            into = searchInChild(dir, work, o);
            r.ok = r.ok && checkSearch(into, &r.corpus, "loaded");
        };
        if (i % 2 == 0) {
            run(a, with);
            run(b, without);
        } else {
            run(b, without);
            run(a, with);
        }
        warmCache(dir);
        const double seq = timed([&] { floors::sequential(dir); });
        withWithout.push_back(a.seconds / b.seconds);
        withSeq.push_back(a.seconds / seq);
        withoutSeq.push_back(b.seconds / seq);
    }
    if (withWithout.empty())
        return;
    const auto [lo, hi] = std::minmax_element(withWithout.begin(), withWithout.end());
    r.notes.push_back("warm beside " + std::to_string(s.load) + " CPU-bound processes, median of " +
                      std::to_string(withWithout.size()) +
                      " pairs: with the read-ahead / without it " + ratioText(median(withWithout)) +
                      " (" + ratioText(*lo) + " to " + ratioText(*hi) +
                      "); against the sequential floor, with " + ratioText(median(withSeq)) +
                      ", without " + ratioText(median(withoutSeq)));
}

// What the console's times hold beyond the window's click-to-report: the process's start and
// end (the library is loaded inside both); after drop_caches, its program read from disc too.
template <typename Prepare>
void noteConsoleStart(Result& r, const char* store, int reps, const std::string& work,
                      const Settings& s, Prepare&& prepare) {
    if (s.console.empty() || !r.ok)
        return;
    const std::string empty = work + "/empty";
    fs::create_directories(empty);
    double best = Never;
    for (int i = 0; i < reps; ++i) {
        prepare();
        best = std::min(best, consoleInChild(s.console, empty, work).seconds);
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s, console: its start and end alone, on an empty folder (best of %d): %.1f ms",
                  store, reps, best * 1e3);
    r.notes.push_back(line);
}

void measureCold(Result& r, const std::string& dir, const std::string& work,
                 const std::vector<std::string>& files, const Settings& s) {
    if (s.cold == "off")
        return;
    progress("cold cache");
    std::vector<std::string> sample;
    const size_t step = std::max<size_t>(1, files.size() / 16);
    for (size_t i = 0; i < files.size(); i += step)
        sample.push_back(files[i]);
    const PageCache cache(dir, sample, s.cold == "auto");
    r.notes.push_back(cache.description());
    if (cache.method() == PageCache::Method::None)
        return;
    bool evicted = true;
    StoreRow row = timeStore(
        "cold", s.coldReps, dir, work, &r.corpus, s, s.coldThreads,
        [&] { evicted = cache.evict() && evicted; }, nullptr, r.ok);
    if (!evicted)
        r.notes.push_back("cold: emptying the cache failed in some runs");
    r.stores.push_back(row);
    noteConsoleStart(r, "cold", s.coldReps, work, s, [&] { cache.evict(); });
}

std::string delayLabel(long us) {
    return us % 1000 == 0 ? std::to_string(us / 1000) + " ms" : std::to_string(us) + " µs";
}

// The walks through tunerake_slowfs, each on the mount one of these gives: the same mount for
// all, after one untimed pass (a share already browsed), or, with --no-first-pass, a new mount
// for each timed walk, which is then the first through it.
class SlowMounts {
public:
    SlowMounts(const std::string& dir, long delayUs, const Settings& s, std::string label,
               std::vector<std::string>& notes)
        : dir_(dir), delayUs_(delayUs), s_(s), label_(std::move(label)), notes_(notes) {}
    ~SlowMounts() { drop(); }
    SlowMounts(const SlowMounts&) = delete;
    SlowMounts& operator=(const SlowMounts&) = delete;

    // The mount for the next timed walk, or null with error() set.
    SlowMount* next() {
        if (mount_ && s_.firstPass)
            return mount_.get();
        drop();
        mount_ = std::make_unique<SlowMount>(dir_, delayUs_);
        if (!mount_->ok()) {
            error_ = mount_->error();
            mount_.reset();
            return nullptr;
        }
        // The first walk through a new mount pays about twice what later ones pay for the
        // same requests (names seen for the first time on both sides of the mount).
        if (s_.firstPass)
            floors::parallel(mount_->mountPoint(), s_.threads);
        return mount_.get();
    }
    const std::string& error() const { return error_; }

private:
    void drop() {
        if (!mount_)
            return;
        const std::string unmounted = mount_->unmount();
        if (!unmounted.empty())
            notes_.push_back(label_ + ": unmount: " + unmounted);
        mount_.reset();
    }

    std::string dir_;
    long delayUs_;
    const Settings& s_;
    std::string label_;
    std::vector<std::string>& notes_;
    std::unique_ptr<SlowMount> mount_;
    std::string error_;
};

// Whether tunerake_slowfs can mount here; where not, the row `label` notes why it is skipped.
bool slowMountAvailable(Result& r, const std::string& label) {
    const std::string why = SlowMount::unavailable();
    if (why.empty())
        return true;
    r.notes.push_back(label + ": skipped: " + why);
    r.slowSkipped = true;
    return false;
}

// The corpus through tunerake_slowfs: the search and each floor, with their requests.
void measureSlow(Result& r, const std::string& dir, const std::string& work, const Settings& s) {
    const long delayUs = s.latencyUs.value_or(1000);
    if (delayUs <= 0 || r.size > s.latencyMax)
        return;
    const std::string label = delayLabel(delayUs) + "/request";
    if (!slowMountAvailable(r, label))
        return;
    progress((label + " through tunerake_slowfs").c_str());
    SlowMounts mounts(dir, delayUs, s, label, r.notes);
    if (!mounts.next()) {
        r.notes.push_back(label + ": skipped: " + mounts.error());
        r.slowSkipped = true;
        return;
    }
    StoreRow row;
    row.store = label;
    row.reps = s.latencyReps;
    row.counted = true;
    row.id3Threads = s.threads;
    if (!s.firstPass)
        row.store += ", first walk";
    for (int i = 0; i < s.latencyReps && r.ok; ++i) {
        // Each walk on the mount next() gives: with --no-first-pass a new one, the first walk
        // through it.
        const auto onMount = [&](auto walk) {
            SlowMount* m = r.ok ? mounts.next() : nullptr;
            if (m)
                walk(*m);
            else
                r.ok = false;
        };
        SearchRun run, console;
        inTurns(
            i,
            [&] {
                onMount([&](SlowMount& m) {
                    SearchOptions options = s.search;
                    options.countsFile = m.countsFile();
                    run = searchInChild(m.mountPoint(), work, options);
                });
            },
            [&] {
                if (!s.console.empty())
                    onMount([&](SlowMount& m) {
                        console = consoleInChild(s.console, m.mountPoint(), work, &m);
                    });
            });
        if (!r.ok)
            break;
        r.ok = checkSearch(run, &r.corpus, row.store.c_str());
        if (!s.console.empty())
            r.ok = keepConsole(row, console, run, &r.corpus, work, s.firstPass) && r.ok;
        if (run.seconds < row.search) {
            row.search = run.seconds;
            row.searchCpu = run.cpuSeconds;
            row.searchRequests = run.requests;
        }
        const auto floor = [&](auto walk, double& best, double* bestCpu, RequestTally* requests,
                               const char* name) {
            onMount([&](SlowMount& m) {
                const RequestTally before = m.requests();
                const double was = best;
                const floors::Walk w =
                    timeFloor([&] { return walk(m.mountPoint()); }, best, bestCpu);
                r.ok = checkFloor(w, &r.corpus, name);
                if (best < was && requests)
                    *requests = m.requests() - before;
            });
        };
        floor([&](const std::string& mnt) { return floors::sequential(mnt); }, row.seqFloor,
              nullptr, &row.seqRequests, "sequential floor");
        floor([&](const std::string& mnt) { return floors::parallel(mnt, s.threads); },
              row.parFloor, nullptr, &row.parRequests, "parallel floor");
        floor(
            [&](const std::string& mnt) {
                return floors::parallel(mnt, s.threads, floors::Reads::Id3v2);
            },
            row.id3Par, &row.id3ParCpu, &row.id3ParRequests, "parallel ID3v2 floor");
    }
    SlowMount* mount = r.ok ? mounts.next() : nullptr;
    if (mount) {
        // Cancel two seconds in: how long the search takes to end, and what of it is left.
        const std::string program = s.search.program.empty() ? selfPath() : s.search.program;
        std::vector<std::string> args{program, "--search-only",  mount->mountPoint(),
                                      work,    "--cancel-after", "2000"};
        if (s.search.noReadahead)
            args.push_back("--no-readahead");
        const Child child = runChild(args, false);
        const size_t at = child.out.find("cancel ");
        double seconds = -1;
        int before = 0, after = 0;
        if (at != std::string::npos &&
            std::sscanf(child.out.c_str() + at, "cancel %lf threads %d %d", &seconds, &before,
                        &after) == 3)
            r.notes.push_back(label + ": Cancel 2 s into the search ended it in " +
                              std::to_string(int(seconds * 1000 + 0.5)) + " ms; threads " +
                              std::to_string(before) + " before the search, " +
                              std::to_string(after) + " after it");
        else
            r.notes.push_back(label + ": the Cancel run failed");
    }
    r.stores.push_back(row);
}

// The search's peak resident memory with the read-ahead and without it, warm and through
// tunerake_slowfs (where the readers start), each search in a fresh process and, through the
// mirror, on a mount of its own; pairs alternated.
void measureMemory(Result& r, const std::string& dir, const std::string& work, const Settings& s) {
    SearchOptions with = s.search;
    with.noReadahead = false;
    SearchOptions without = s.search;
    without.noReadahead = true;
    const auto pairs = [&](const std::string& store, int reps, auto prepare) {
        long peak[2] = {0, 0};
        double seconds[2] = {Never, Never};
        for (int i = 0; i < reps && r.ok; ++i) {
            for (int k = 0; k < 2 && r.ok; ++k) {
                const int which = (i + k) % 2; // 0: with, 1: without
                std::string mnt = dir;
                const std::optional<SearchOptions> o = prepare(which == 0 ? with : without, mnt);
                if (!o) {
                    r.ok = false;
                    break;
                }
                const SearchRun run = searchInChild(mnt, work, *o);
                r.ok = checkSearch(run, &r.corpus, store.c_str());
                peak[which] = std::max(peak[which], run.peakKb);
                seconds[which] = std::min(seconds[which], run.seconds);
            }
        }
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s, peak resident MB (highest of %d): with the read-ahead %.1f (%.2f s), "
                      "without %.1f (%.2f s), difference %+.1f",
                      store.c_str(), reps, peak[0] / 1024.0, seconds[0], peak[1] / 1024.0,
                      seconds[1], (peak[0] - peak[1]) / 1024.0);
        r.notes.push_back(line);
    };
    progress("peak memory, warm");
    pairs("warm", s.reps, [&](const SearchOptions& o, std::string&) {
        warmCache(dir);
        return std::optional<SearchOptions>(o);
    });
    const long delayUs = s.latencyUs.value_or(1000);
    if (!r.ok || delayUs <= 0 || r.size > s.latencyMax)
        return;
    const std::string label = delayLabel(delayUs) + "/request";
    if (!slowMountAvailable(r, label))
        return;
    progress(("peak memory, " + label).c_str());
    Settings fresh = s;
    fresh.firstPass = false;
    SlowMounts mounts(dir, delayUs, fresh, label, r.notes);
    pairs(label + ", first walk of a new mount", s.latencyReps,
          [&](const SearchOptions& o, std::string& mnt) -> std::optional<SearchOptions> {
              SlowMount* m = mounts.next();
              if (!m)
                  return std::nullopt;
              mnt = m->mountPoint();
              return o;
          });
}

Result measure(int size, const std::string& base, const Settings& s) {
    Result r;
    r.size = size;
    const std::string dir = corpusFolder(base, size, s);
    const std::string work = base + "/work";
    fs::create_directories(work);
    std::printf("%d files:\n", size);
    std::fflush(stdout);
    r.corpus = prepare(dir, size, s);
    warmCache(dir);

    std::vector<std::string> files;
    r.ok = checkFloor(floors::sequential(dir, &files, false), &r.corpus, "walk");
    if (s.memoryOnly) {
        if (r.ok)
            measureMemory(r, dir, work, s);
        return r;
    }

    const auto warm = [&] { warmCache(dir); };
    StoreRow warmRow =
        timeStore("warm", s.reps, dir, work, &r.corpus, s, s.threads, warm, &r.search, r.ok);
    r.floorSeconds = warmRow.seqFloor;
    r.stores.push_back(warmRow);
    noteConsoleStart(r, "warm", s.reps, work, s, [] {});

    // Alternated, for the same reason.
    r.floorListSeconds = r.librarySeconds = Never;
    for (int i = 0; i < s.reps; ++i) {
        warmCache(dir);
        r.floorListSeconds = std::min(r.floorListSeconds, timed([&] { floors::readList(files); }));
        r.librarySeconds = std::min(r.librarySeconds, timed([&] { libraryList(files); }));
    }

    if (r.corpus.wideFiles > 0) {
        const std::string wide = dir + "/" + corpus::WideFolder;
        Settings windowOnly = s;
        windowOnly.console.clear();
        const StoreRow w = timeStore("wide", s.reps, wide, work, nullptr, windowOnly, s.threads,
                                     warm, &r.wideSearch, r.ok);
        r.wideFloorSeconds = w.seqFloor;
    }
    if (s.exiftool && haveProgram("exiftool")) {
        progress("exiftool");
        double b = Never;
        // Fifty times slower than the search: a few runs tell its speed well enough.
        for (int i = 0; i < std::min(s.reps, ExiftoolReps); ++i) {
            warmCache(dir);
            const Child c = runChild(
                {"exiftool", "-csv", "-r", "-ext", "mp3", "-Title", "-Artist", "-Comment", dir},
                true);
            b = std::min(b, c.seconds);
        }
        r.exiftoolSeconds = b;
    }
    if (r.ok)
        measureLoaded(r, dir, work, s);
    if (r.ok)
        measureCold(r, dir, work, files, s);
    if (r.ok)
        measureSlow(r, dir, work, s);
    return r;
}

void printStores(const Result& r, const Settings& s) {
    const double files = r.corpus.files;
    std::printf("\n%d .mp3 files in %d folders, best of the runs (reps); the parallel floor on %d "
                "threads; the search %s.\n",
                r.corpus.files, r.corpus.folders, s.threads,
                s.search.noReadahead ? "with --no-readahead" : "as it runs by default");
    std::printf("%-26s %4s %9s %11s %11s %10s %10s   %s\n", "store", "reps", "search s",
                "seq floor s", "par floor s", "search/seq", "search/par",
                "requests/file: search, seq, par");
    for (const StoreRow& row : r.stores) {
        std::printf("%-26s %4d %9.3f %11.3f %11.3f %9.2fx %9.2fx", row.store.c_str(), row.reps,
                    row.search, row.seqFloor, row.parFloor, row.search / row.seqFloor,
                    row.search / row.parFloor);
        if (row.counted)
            std::printf("   %.2f, %.2f, %.2f", row.searchRequests.waited() / files,
                        row.seqRequests.waited() / files, row.parRequests.waited() / files);
        std::printf("\n");
    }
    std::printf("\nAgainst the ID3v2 floors (what a reader that knows ID3v2 must read), and "
                "processor time (user and system) of the runs timed best:\n");
    std::printf("%-26s %10s %13s %11s %11s %9s %10s %10s   %s\n", "store", "id3 seq s",
                "id3 par s (n)", "search/seq", "search/par", "cpu srch", "cpu id3seq", "cpu id3par",
                "requests/file: search, id3 par");
    // A floor not run on this store shows as a dash.
    const auto cell = [](double v, const char* format) {
        char text[32] = "-";
        if (v != Never)
            std::snprintf(text, sizeof text, format, v);
        return std::string(text);
    };
    for (const StoreRow& row : r.stores) {
        const std::string par =
            cell(row.id3Par, "%.3f") + " (" + std::to_string(row.id3Threads) + ")";
        std::printf("%-26s %10s %13s %11s %11s %9.3f %10s %10s", row.store.c_str(),
                    cell(row.id3Seq, "%.3f").c_str(), par.c_str(),
                    cell(row.id3Seq == Never ? Never : row.search / row.id3Seq, "%.2fx").c_str(),
                    cell(row.id3Par == Never ? Never : row.search / row.id3Par, "%.2fx").c_str(),
                    row.searchCpu,
                    cell(row.id3Seq == Never ? Never : row.id3SeqCpu, "%.3f").c_str(),
                    cell(row.id3Par == Never ? Never : row.id3ParCpu, "%.3f").c_str());
        if (row.counted)
            std::printf("   %.2f, %.2f", row.searchRequests.waited() / files,
                        row.id3ParRequests.waited() / files);
        std::printf("\n");
    }
    if (std::any_of(r.stores.begin(), r.stores.end(),
                    [](const StoreRow& row) { return !row.consoleRatios.empty(); })) {
        std::printf("\nThe console program (from its start to its exit) against the window's "
                    "search, in turns each round: best against best, the median of the rounds' "
                    "ratios, and each best against the floors:\n");
        std::printf("%-26s %9s %11s %20s %16s %18s %14s   %s\n", "store", "console s",
                    "cons/window", "median (range)", "/seq: cons, win", "/id3 par: cons, win",
                    "cpu: cons, win", "requests/file: console, search");
    }
    for (const StoreRow& row : r.stores) {
        if (row.consoleRatios.empty())
            continue;
        const auto [lo, hi] =
            std::minmax_element(row.consoleRatios.begin(), row.consoleRatios.end());
        const std::string spread = ratioText(median(row.consoleRatios)) + " (" + ratioText(*lo) +
                                   "-" + ratioText(*hi) + ")";
        const auto againstFloor = [&](double floor) {
            return floor == Never
                       ? std::string("-")
                       : ratioText(row.console / floor) + ", " + ratioText(row.search / floor);
        };
        std::printf("%-26s %9.3f %10.2fx %20s %16s %18s %6.3f, %6.3f", row.store.c_str(),
                    row.console, row.console / row.search, spread.c_str(),
                    againstFloor(row.seqFloor).c_str(), againstFloor(row.id3Par).c_str(),
                    row.consoleCpu, row.searchCpu);
        if (row.counted)
            std::printf("   %.2f, %.2f", row.consoleRequests.waited() / files,
                        row.searchRequests.waited() / files);
        std::printf("\n");
    }
    for (const std::string& note : r.notes)
        std::printf("%s\n", note.c_str());
    for (const StoreRow& row : r.stores) {
        if (!row.counted)
            continue;
        std::printf("%s, requests by kind (those before the bar waited the delay):\n",
                    row.store.c_str());
        std::printf("%-10s", "");
        for (int k = 0; k < slowfs::RequestKinds; ++k)
            std::printf(" %s%9s", k == slowfs::Release ? "|" : "", slowfs::RequestNames[k]);
        std::printf("\n");
        const auto line = [&](const char* name, const RequestTally& t) {
            std::printf("%-10s", name);
            for (int k = 0; k < slowfs::RequestKinds; ++k)
                std::printf(" %s%9llu", k == slowfs::Release ? "|" : "",
                            static_cast<unsigned long long>(t.n[k]));
            std::printf("\n");
        };
        line("search", row.searchRequests);
        line("seq floor", row.seqRequests);
        line("par floor", row.parRequests);
        line("id3 par", row.id3ParRequests);
    }
}

void printTable(const std::vector<Result>& results, bool exiftoolMissing, const Settings& s) {
    if (s.memoryOnly) {
        for (const Result& r : results) {
            std::printf("\n%d .mp3 files in %d folders:\n", r.corpus.files, r.corpus.folders);
            for (const std::string& note : r.notes)
                std::printf("%s\n", note.c_str());
        }
        return;
    }
    std::printf("\nWarm cache, best of %d (exiftool: of %d)%s.\n", s.reps,
                std::min(s.reps, ExiftoolReps), s.big ? ", 4 MB sparse files" : "");
    std::printf("%7s %7s %9s %9s %8s %7s %8s %20s %7s %11s\n", "size", "files", "search s",
                "files/s", "floor s", "ratio", "peak MB", "lib/floor µs/file", "ratio",
                "exiftool s");
    for (const Result& r : results) {
        const double n = r.corpus.files;
        const double libUs = r.librarySeconds / n * 1e6;
        const double floorUs = r.floorListSeconds / n * 1e6;
        char exif[32] = "-";
        if (r.exiftoolSeconds)
            std::snprintf(exif, sizeof exif, "%.2f", *r.exiftoolSeconds);
        char lib[32];
        std::snprintf(lib, sizeof lib, "%.1f / %.1f", libUs, floorUs);
        std::printf("%7d %7d %9.3f %9.0f %8.3f %6.2fx %8.1f %19s %6.2fx %11s\n", r.size,
                    r.corpus.files, r.search.seconds, n / r.search.seconds, r.floorSeconds,
                    r.search.seconds / r.floorSeconds, r.search.peakKb / 1024.0, lib,
                    libUs / floorUs, exif);
    }
    std::printf("\nWide folder (one file in each of its folders) against the whole tree, "
                "search µs per file:\n");
    std::printf("%7s %7s %12s %12s %12s %12s\n", "size", "wide", "wide search", "wide floor",
                "tree search", "tree floor");
    for (const Result& r : results) {
        if (r.corpus.wideFiles == 0)
            continue;
        const double w = r.corpus.wideFiles;
        const double n = r.corpus.files;
        std::printf("%7d %7d %12.1f %12.1f %12.1f %12.1f\n", r.size, r.corpus.wideFiles,
                    r.wideSearch.seconds / w * 1e6, r.wideFloorSeconds / w * 1e6,
                    r.search.seconds / n * 1e6, r.floorSeconds / n * 1e6);
    }
    if (exiftoolMissing)
        std::printf("\nexiftool is not installed (Debian: libimage-exiftool-perl): not timed.\n");
    for (const Result& r : results)
        printStores(r, s);
}

std::vector<int> parseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const long n = std::strtol(item.c_str(), nullptr, 10);
        if (n <= 0 || n > 1000000)
            return {};
        sizes.push_back(static_cast<int>(n));
    }
    return sizes;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tunerake_bench [--sizes 1000,10000] [--keep DIR] [--big] [--reps N]\n"
                 "                      [--seed N] [--no-exiftool] [--threads N]\n"
                 "                      [--cold auto|fadvise|off] [--cold-reps N]\n"
                 "                      [--latency-us N] [--latency-max FILES] "
                 "[--latency-reps N]\n"
                 "                      [--no-readahead] [--covers] [--nested N] [--load N]\n"
                 "                      [--no-first-pass] [--cold-threads N] [--memory-only]\n"
                 "                      [--search-program BENCH] [--cli PATH | --no-cli]\n"
                 "       tunerake_bench --smoke [options]\n"
                 "       tunerake_bench --search-only DIR WORK [--no-readahead] [--counts FILE]\n"
                 "       tunerake_bench --floor-only DIR [THREADS] [--counts FILE]\n"
                 "--latency-us 0 leaves out the run through tunerake_slowfs (default 1000 µs a "
                 "request,\non sizes up to --latency-max, default 10000 files; --smoke: none).\n"
                 "--search-program runs the search with another build's tunerake_bench "
                 "--search-only.\n"
                 "--cli times that console program beside the search (default: the tunerake-cli "
                 "beside\nthe benchmark, where there is one).\n");
    return 2;
}

// --search-only CORPUS WORK [--no-readahead] [--counts FILE] [--cancel-after MS]
std::optional<SearchOptions> parseSearchOptions(int argc, char** argv) {
    SearchOptions options;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-readahead")
            options.noReadahead = true;
        else if (arg == "--counts" && i + 1 < argc)
            options.countsFile = argv[++i];
        else if (arg == "--cancel-after" && i + 1 < argc)
            options.cancelAfterMs = std::atoi(argv[++i]);
        else
            return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    // The window runs offscreen unless told otherwise; children inherit this.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc >= 3 && std::strcmp(argv[1], "--floor-only") == 0)
        return floorOnly(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--search-only") == 0) {
        const std::optional<SearchOptions> options = parseSearchOptions(argc, argv);
        return options ? searchOnly(argc, argv, argv[2], argv[3], *options) : usage();
    }

    Settings s;
    std::optional<int> coldReps;
    std::optional<std::string> console;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--sizes" && hasValue)
            s.sizes = parseSizes(argv[++i]);
        else if (arg == "--keep" && hasValue)
            s.keep = fs::absolute(argv[++i]).string();
        else if (arg == "--big")
            s.big = true;
        else if (arg == "--smoke")
            s.smoke = true;
        else if (arg == "--no-exiftool")
            s.exiftool = false;
        else if (arg == "--reps" && hasValue)
            s.reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seed" && hasValue)
            s.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--threads" && hasValue)
            s.threads = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--cold-threads" && hasValue)
            s.coldThreads = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--search-program" && hasValue)
            s.search.program = fs::absolute(argv[++i]).string();
        else if (arg == "--memory-only")
            s.memoryOnly = true;
        else if (arg == "--cold" && hasValue)
            s.cold = argv[++i];
        else if (arg == "--cold-reps" && hasValue)
            coldReps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--latency-us" && hasValue)
            s.latencyUs = std::max(0L, std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--latency-max" && hasValue)
            s.latencyMax = std::atoi(argv[++i]);
        else if (arg == "--latency-reps" && hasValue)
            s.latencyReps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-readahead")
            s.search.noReadahead = true;
        else if (arg == "--covers")
            s.covers = true;
        else if (arg == "--nested" && hasValue)
            s.nested = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--load" && hasValue)
            s.load = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--no-first-pass")
            s.firstPass = false;
        else if (arg == "--cli" && hasValue)
            console = fs::absolute(argv[++i]).string();
        else if (arg == "--no-cli")
            console = "";
        else
            return usage();
    }
    if (!console) {
        const fs::path beside = fs::path(selfPath()).parent_path() / "tunerake-cli";
        console = access(beside.c_str(), X_OK) == 0 ? beside.string() : "";
    }
    // The console program always reads ahead: beside a search that does not, it would not
    // compare like with like.
    if (!s.search.noReadahead)
        s.console = *console;
    if (s.cold != "auto" && s.cold != "fadvise" && s.cold != "off")
        return usage();
    if (s.smoke) {
        // Quick, and harmless to the machine it runs on: no system-wide cache drop, and no
        // FUSE unless asked for.
        s.sizes = {200};
        s.reps = 1;
        s.exiftool = false;
        s.load = std::min(s.load, 1);
        if (s.cold == "auto")
            s.cold = "fadvise";
        s.latencyUs = s.latencyUs.value_or(0);
    }
    s.coldReps = std::min(s.reps, coldReps.value_or(s.coldReps));
    if (s.sizes.empty())
        return usage();

    std::string base;
    std::string tempBase;
    if (s.keep) {
        base = *s.keep;
    } else {
        std::string pattern = (fs::temp_directory_path() / "tunerake-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        base = tempBase = pattern;
    }

    std::vector<Result> results;
    bool ok = true;
    try {
        for (int size : s.sizes) {
            results.push_back(measure(size, base, s));
            ok = ok && results.back().ok;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tunerake_bench: %s\n", e.what());
        ok = false;
    }
    if (!tempBase.empty())
        fs::remove_all(tempBase);
    if (!results.empty())
        printTable(results, s.exiftool && !haveProgram("exiftool"), s);
    if (!s.smoke)
        return ok ? 0 : 1;
    std::printf("%s\n", ok ? "smoke: the search wrote every expected row" : "smoke: FAILED");
    const bool slowSkipped =
        std::any_of(results.begin(), results.end(), [](const Result& r) { return r.slowSkipped; });
    return !ok ? 1 : slowSkipped ? SkippedExit : 0;
}
