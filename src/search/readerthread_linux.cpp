#include "readerthread.h"

#include <algorithm>
#include <climits>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// How much less a reader weighs than the walk's thread.
constexpr int ReaderNice = 5;
} // namespace

void startReaderThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

void becomeReader() {
    pthread_setname_np(pthread_self(), "readahead");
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
