// Preloaded into the console program: storage that never answers a chosen request. The lookup
// of the folder named by TUNERAKE_HELD_FOLDER says "held" on standard error and then never
// returns, its thread deaf to every signal, as a thread inside a request that a network share
// or a FUSE mount holds: only the end of the whole process ends it.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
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
