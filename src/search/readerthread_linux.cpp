#include "readerthread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// How much less a reader weighs than the walk's thread.
constexpr int ReaderNice = 5;
// A reader's stack: listing a folder and our library's read need a few pages; the default of
// 8 MB a thread would take a limited address space for nothing.
constexpr size_t ReaderStack = 512 * 1024;

void* runWork(void* arg) {
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
    (*work)();
    return nullptr;
}

bool limited(int resource) {
    rlimit limit{};
    return getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}
} // namespace

void startReaderThread(std::function<void()> work) {
    auto held = std::make_unique<std::function<void()>>(std::move(work));
    pthread_attr_t attr;
    if (int err = pthread_attr_init(&attr))
        throw std::system_error(err, std::generic_category());
    pthread_attr_setstacksize(&attr, ReaderStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int err = pthread_create(&thread, &attr, runWork, held.get());
    pthread_attr_destroy(&attr);
    if (err)
        throw std::system_error(err, std::generic_category());
    held.release(); // the thread owns it now
}

void prepareReaders() {
    if (limited(RLIMIT_AS) || limited(RLIMIT_DATA))
        mallopt(M_ARENA_MAX, 1);
}

void becomeReader(bool walksOwn) {
    pthread_setname_np(pthread_self(), "readahead");
    if (!walksOwn)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), ReaderNice);
}

int descriptorsLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const rlim_t soft = limit.rlim_cur == RLIM_INFINITY ? rlim_t(INT_MAX) : limit.rlim_cur;
    int open = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds))
            open += entry->d_name[0] != '.';
        closedir(fds);
        --open; // the listing's own
    } else {
        // Without /proc, count the lowest descriptors in use.
        for (int fd = 0; fd < 1024; ++fd)
            open += fcntl(fd, F_GETFD) != -1;
    }
    return int(std::min<rlim_t>(soft, INT_MAX)) - open;
}

bool shortOfResources(int systemError) {
    return systemError == EMFILE || systemError == ENFILE || systemError == ENOMEM ||
           systemError == EAGAIN || systemError == EINTR;
}

long threadWaits() {
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : -1;
}

int outOfMemoryError() {
    return ENOMEM;
}
