/*
 * Runs external programs in two ways, both through the shared exec helper. runChild forks,
 * optionally captures the child's standard output through a pipe, then waits and records wall
 * time, peak memory and CPU time. startChild forks a child whose input is /dev/null and whose
 * output goes to a log file, and returns its pid without waiting, or -1 when fork fails. selfPath
 * reads the running program's path from /proc.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

namespace {

// Builds a null-terminated argv whose pointers refer to the strings in args. execvp searches PATH
// for args[0]. If exec fails, _exit with 127 ends the forked copy without running the parent's
// exit handlers or flushing its stdio buffers a second time.
[[noreturn]] void exec(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

} // namespace

Child runChild(const std::vector<std::string>& args, bool quiet) {
    Child result;
    int pipeFd[2] = {-1, -1};
    // The pipe is made only when output is captured; if it fails, the default Child comes back
    // with ok false.
    if (!quiet && pipe(pipeFd) != 0)
        return result;
    // The clock starts before fork, so seconds includes the cost of forking and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        } else {
            // Only stdout goes into the pipe; stderr stays inherited. Both pipe ends are closed
            // after dup2, so the only write end left open in the child is its stdout.
            dup2(pipeFd[1], STDOUT_FILENO);
            close(pipeFd[0]);
            close(pipeFd[1]);
        }
        exec(args);
    }
    if (!quiet) {
        // The parent must close its write end, or read would never see end of file.
        close(pipeFd[1]);
        char buf[4096];
        ssize_t n;
        // The output is drained before waiting, so a child with a lot of output cannot block
        // forever on a full pipe.
        while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
            result.out.append(buf, static_cast<size_t>(n));
        close(pipeFd[0]);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage of this one child. On Linux, ru_maxrss is in kilobytes.
    wait4(pid, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.maxRssKb = usage.ru_maxrss;
    // Seconds and microseconds are summed separately. For example, 1.7 s user and 0.5 s system
    // gives 1 + 1200000/1e6 = 2.2.
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal counts as not ok.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

pid_t startChild(const std::vector<std::string>& args, const std::string& logFile) {
    // The pid is taken before fork, so the child can tell whether its parent has already been
    // replaced.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) // died before the line above
        _exit(1);
    // O_APPEND lets several children and runs share one log. The dup2 copies do not inherit
    // O_CLOEXEC, so stdout and stderr survive exec.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    exec(args);
}

std::string selfPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If /proc/self/exe cannot be read, the bare program name is returned instead.
    return ec ? std::string("tunerake_bench") : self.string();
}
