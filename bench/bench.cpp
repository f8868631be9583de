// tunerake_bench: the whole search in the real window against the bare file reads.
//
//   tunerake_bench [--sizes 1000,10000] [--keep DIR] [--big] [--reps N] [--seed N]
//                  [--no-exiftool]
//   tunerake_bench --smoke
//
// Each size gets a corpus (generated, or reused from DIR with --keep), one untimed pass to
// bring its files into the page cache, then the best of N runs of:
//   search   the Search click in the real window (offscreen), in a fresh process of its own so
//            that its peak resident memory is its own;
//   floor    walk the tree, open each .mp3, read its first 10 and last 128 bytes, close;
//   library  our MP3 library on the same files (collected beforehand), against the floor's
//            reads of the same list without the walk;
//   exiftool where it is installed.
#include "corpus.h"
#include "main_window/messagebox.h"
#include "main_window/tunerakemain.h"
#include "vbmp3.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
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
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* Machine = "bench"; // the report is bench-c.csv
constexpr int HeaderLines = 5;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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

bool isMp3Name(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".mp3") == 0;
}

// --- the search, in a process of its own ---

int searchOnly(int argc, char** argv, const char* corpusDir, const char* workDir) {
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
    TunerakeMain window({QFile::decodeName(corpusDir)});
    window.setProcessEnd([&](int code) { endCode = code; });
    window.Text1->setText(QString::fromLatin1(Machine));
    window.show();
    QCoreApplication::processEvents();

    const auto start = Clock::now();
    window.cmdSearch->click(); // returns when the report is closed
    const double seconds = secondsSince(start);

    long rows = -HeaderLines;
    std::ifstream report(std::string(Machine) + "-c.csv", std::ios::binary);
    for (std::string line; std::getline(report, line);)
        ++rows;
    std::printf("search %.6f %ld %d %ld %d %d\n", seconds, std::max(rows, -1L), window.foundCount,
                peakResidentKb(), messages, endCode);
    std::fflush(stdout);
    setMessageHook({});
    return 0;
}

// --- child processes ---

struct Child {
    bool ok = false; // exited with 0
    std::string out;
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs argv; its standard output is captured, or thrown away with quiet.
Child run(const std::vector<std::string>& args, bool quiet) {
    Child result;
    int pipeFd[2] = {-1, -1};
    if (!quiet && pipe(pipeFd) != 0)
        return result;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        } else {
            dup2(pipeFd[1], STDOUT_FILENO);
            close(pipeFd[0]);
            close(pipeFd[1]);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (!quiet) {
        close(pipeFd[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
            result.out.append(buf, static_cast<size_t>(n));
        close(pipeFd[0]);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = secondsSince(start);
    result.maxRssKb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

std::string selfPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("tunerake_bench") : self.string();
}

struct SearchRun {
    bool ok = false;
    double seconds = 0;
    long rows = 0;
    long found = 0;
    long peakKb = 0;
    int messages = 0;
};

SearchRun searchInChild(const std::string& corpusDir, const std::string& workDir) {
    SearchRun r;
    const Child child = run({selfPath(), "--search-only", corpusDir, workDir}, false);
    std::istringstream in(child.out);
    std::string tag;
    int endCode = 0;
    in >> tag >> r.seconds >> r.rows >> r.found >> r.peakKb >> r.messages >> endCode;
    r.ok = child.ok && in && tag == "search" && endCode == -1;
    if (r.peakKb <= 0)
        r.peakKb = child.maxRssKb;
    if (!r.ok)
        std::fprintf(stderr, "search in %s failed: %s\n", corpusDir.c_str(), child.out.c_str());
    return r;
}

// --- the floor and the library ---

// The floor's work for one file: about five system calls.
long readEnds(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char head[10];
    char tail[128];
    long got = pread(fd, head, sizeof head, 0);
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof tail))
        got += pread(fd, tail, sizeof tail, st.st_size - static_cast<off_t>(sizeof tail));
    close(fd);
    return got;
}

struct Walk {
    long files = 0;
    long bytes = 0;
    std::vector<std::string>* collect = nullptr;
    bool read = true;
};

// Lists each folder once; hidden entries are passed by, as the program's lists do.
void walk(std::string& path, Walk& w) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    const size_t base = path.size();
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        path.resize(base);
        path += '/';
        path += e->d_name;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            walk(path, w);
        } else if (type == DT_REG && isMp3Name(e->d_name)) {
            ++w.files;
            if (w.collect)
                w.collect->push_back(path);
            if (w.read)
                w.bytes += readEnds(path.c_str());
        }
    }
    path.resize(base);
    closedir(dir);
}

Walk floorWalk(const std::string& root, std::vector<std::string>* collect = nullptr,
               bool read = true) {
    Walk w;
    w.collect = collect;
    w.read = read;
    std::string path = root;
    walk(path, w);
    return w;
}

long floorList(const std::vector<std::string>& files) {
    long bytes = 0;
    for (const std::string& f : files)
        bytes += readEnds(f.c_str());
    return bytes;
}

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

struct Settings {
    std::vector<int> sizes{1000, 10000};
    std::optional<std::string> keep;
    bool big = false;
    bool smoke = false;
    bool exiftool = true;
    int reps = 3;
    uint64_t seed = 1;
};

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
    bool ok = true;
};

std::string corpusFolder(const std::string& base, int size, bool big) {
    return base + "/files-" + std::to_string(size) + (big ? "-big" : "");
}

corpus::Summary prepare(const std::string& dir, int size, const Settings& s) {
    corpus::Summary summary;
    if (corpus::readSummary(dir, summary) && summary.files == size && summary.seed == s.seed &&
        summary.big == s.big) {
        std::printf("  reusing the corpus in %s\n", dir.c_str());
        return summary;
    }
    fs::remove_all(dir);
    const auto start = Clock::now();
    summary = corpus::generate(dir, {.files = size, .seed = s.seed, .big = s.big});
    std::printf("  generated %d .mp3 files (%d MPEG audio), %d others, %d folders in %.1f s\n",
                summary.files, summary.rows, summary.otherFiles, summary.folders,
                secondsSince(start));
    return summary;
}

// The best time of reps searches, each in a new process, and the best time of the floor's walk
// of the same folder, walked right after each search: the machine's speed drifts, and both
// bests should come from the same stretch of it. The peak is the highest seen.
SearchRun bestSearch(int reps, const std::string& dir, const std::string& work,
                     double& floorSeconds) {
    SearchRun bestRun;
    bestRun.seconds = std::numeric_limits<double>::infinity();
    floorSeconds = std::numeric_limits<double>::infinity();
    long peak = 0;
    for (int i = 0; i < reps; ++i) {
        warmCache(dir);
        const SearchRun r = searchInChild(dir, work);
        if (!r.ok)
            return r;
        floorSeconds = std::min(floorSeconds, timed([&] { floorWalk(dir); }));
        peak = std::max(peak, r.peakKb);
        if (r.seconds < bestRun.seconds)
            bestRun = r;
    }
    bestRun.peakKb = peak;
    return bestRun;
}

Result measure(int size, const std::string& base, const Settings& s) {
    Result r;
    r.size = size;
    const std::string dir = corpusFolder(base, size, s.big);
    const std::string work = base + "/work";
    fs::create_directories(work);
    std::printf("%d files:\n", size);
    std::fflush(stdout);
    r.corpus = prepare(dir, size, s);
    warmCache(dir);

    std::vector<std::string> files;
    const Walk collected = floorWalk(dir, &files, false);
    r.ok = collected.files == r.corpus.files;
    if (!r.ok)
        std::fprintf(stderr, "the walk found %ld .mp3 files, the corpus has %d\n", collected.files,
                     r.corpus.files);

    r.search = bestSearch(s.reps, dir, work, r.floorSeconds);
    if (!r.search.ok || r.search.rows != r.corpus.rows || r.search.found != r.corpus.files ||
        r.search.messages != 0) {
        std::fprintf(stderr,
                     "the search wrote %ld rows for %ld files (expected %d for %d), %d "
                     "messages\n",
                     r.search.rows, r.search.found, r.corpus.rows, r.corpus.files,
                     r.search.messages);
        r.ok = false;
    }
    // Alternated, for the same reason.
    r.floorListSeconds = r.librarySeconds = std::numeric_limits<double>::infinity();
    for (int i = 0; i < s.reps; ++i) {
        warmCache(dir);
        r.floorListSeconds = std::min(r.floorListSeconds, timed([&] { floorList(files); }));
        r.librarySeconds = std::min(r.librarySeconds, timed([&] { libraryList(files); }));
    }

    if (r.corpus.wideFiles > 0) {
        const std::string wide = dir + "/" + corpus::WideFolder;
        r.wideSearch = bestSearch(s.reps, wide, work, r.wideFloorSeconds);
    }
    if (s.exiftool && haveProgram("exiftool")) {
        std::printf("  exiftool...\n");
        std::fflush(stdout);
        double b = std::numeric_limits<double>::infinity();
        // Fifty times slower than the search: a few runs tell its speed well enough.
        for (int i = 0; i < std::min(s.reps, ExiftoolReps); ++i) {
            warmCache(dir);
            const Child c =
                run({"exiftool", "-csv", "-r", "-ext", "mp3", "-Title", "-Artist", "-Comment", dir},
                    true);
            b = std::min(b, c.seconds);
        }
        r.exiftoolSeconds = b;
    }
    return r;
}

void printTable(const std::vector<Result>& results, bool exiftoolMissing, const Settings& s) {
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
    std::fprintf(stderr, "usage: tunerake_bench [--sizes 1000,10000] [--keep DIR] [--big] "
                         "[--reps N] [--seed N] [--no-exiftool]\n       tunerake_bench --smoke\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The window runs offscreen unless told otherwise; children inherit this.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 4 && std::strcmp(argv[1], "--search-only") == 0)
        return searchOnly(argc, argv, argv[2], argv[3]);

    Settings s;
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
        else
            return usage();
    }
    if (s.smoke) {
        s.sizes = {200};
        s.reps = 1;
        s.exiftool = false;
    }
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
    if (s.smoke)
        std::printf("%s\n", ok ? "smoke: the search wrote every expected row" : "smoke: FAILED");
    return ok ? 0 : 1;
}
