// Preloaded into the console program: storage that never answers a chosen request. The lookup
// of the folder named by TUNERAKE_HELD_FOLDER says "held" on standard error and then never
// returns, its thread deaf to every signal, as a thread inside a request that a network share
// or a FUSE mount holds: only the end of the whole process ends it.
// And storage that answers slowly: each open of a file below TUNERAKE_SLOW_FOLDER takes
// TUNERAKE_SLOW_MS milliseconds, its thread deaf to every signal meanwhile.
#include <dlfcn.h>
#include <fcntl.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

extern "C" char* realpath(const char* path, char* resolved) {
    const char* held = std::getenv("TUNERAKE_HELD_FOLDER");
    if (held && path && std::strcmp(path, held) == 0) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        static const char said[] = "held\n";
        if (::write(STDERR_FILENO, said, sizeof said - 1) < 0)
            _exit(99);
        for (;;)
            pause();
    }
    using Realpath = char* (*)(const char*, char*);
    static const auto next = reinterpret_cast<Realpath>(dlsym(RTLD_NEXT, "realpath"));
    return next(path, resolved);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const char* slow = std::getenv("TUNERAKE_SLOW_FOLDER");
    const char* ms = std::getenv("TUNERAKE_SLOW_MS");
    if (slow && ms && std::strncmp(path, slow, std::strlen(slow)) == 0 &&
        path[std::strlen(slow)] == '/') {
        sigset_t all, was;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &was);
        const long wait = std::atol(ms);
        timespec pause{wait / 1000, (wait % 1000) * 1000000};
        while (nanosleep(&pause, &pause) != 0) {
        }
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
    }
    using Open = int (*)(const char*, int, ...);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return next(path, flags, mode);
}
