#include "standardstreams.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

void openMissingStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor: this one, those below it being open by now.
        const int null = open("/dev/null", O_RDWR);
        if (null != fd && (null < 0 || dup2(null, fd) != fd))
            std::abort(); // no system without /dev/null runs a catalogue safely
        if (null != fd)
            close(null);
    }
}
