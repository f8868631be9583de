#include "processend.h"

#include <windows.h>

void endProcessNow(int exitCode) {
    // As _exit does: no library's detach, no static destructor, no thread of the read-ahead
    // left to finish first. ExitProcess would run them, and a reader cut off while it held a
    // lock of the runtime could hold the end up for good.
    TerminateProcess(GetCurrentProcess(), UINT(exitCode));
    ExitProcess(UINT(exitCode)); // not reached
}
