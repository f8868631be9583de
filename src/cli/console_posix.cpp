#include "console.h"

#include "interruptphase.h"

#include "tags_report/codepage.h"
#include "tags_report/runerror.h"
#include "tags_report/textfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Set and read in a signal handler: lock-free, as a handler needs.
std::atomic<bool> interruptSeen{false};
static_assert(std::atomic<bool>::is_always_lock_free);
InterruptPhase phase;

// The thread that takes the signals waits for nothing else; a small stack is plenty.
constexpr size_t SignalThreadStack = 64 * 1024;

void onInterrupt(int signal) {
    if (phase.claimEnd())
        _exit(130);
    if (!interruptSeen.exchange(true))
        return;
    // A second one, should the storage hold the search up, ends the process as the signal
    // always does, without the catalogue it was writing.
    TextFile::removeUnfinished();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal); // taken when this returns: the signal is blocked in its own handler
}

void* waitForSignals(void*) {
    for (;;)
        pause();
}

// A thread inside a request the storage holds runs no handler until the request returns, so
// the signals go to a thread of their own: this one, and every thread it starts later (the
// read-ahead's), blocks them. Where no thread can be had, they come here, as before.
void takeSignalsOnAThreadOfTheirOwn() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    pthread_attr_setstacksize(&attr, SignalThreadStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, waitForSignals, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (!started)
        return;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere left to say it
        text.remove_prefix(static_cast<size_t>(n));
    }
}

} // namespace

namespace console {

void start() {
    // A reader of `-o -` that goes away fails the next write with a message and status 1,
    // instead of ending the process without a word.
    signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void catchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The first asks the search to stop; a second ends the process.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    takeSignalsOnAThreadOfTheirOwn();
}

void catalogueOpens() {
    // An interrupt that came first is ending the process: the catalogue stays as it was.
    if (!phase.claimCatalogue())
        for (;;)
            pause();
}

bool interrupted() {
    return interruptSeen.load();
}

void finished() {}

bool errorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool outputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

int errorColumns() {
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void writeError(std::string_view text) {
    writeAll(STDERR_FILENO, text);
}

void writeOutput(std::string_view text) {
    writeAll(STDOUT_FILENO, text);
}

} // namespace console
