/*
 * _exit skips atexit handlers, static destructors and stdio flushing.
 */
#include "processend.h"

#include <unistd.h>

void endProcessNow(int exitCode) {
    _exit(exitCode);
}
