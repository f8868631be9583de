#include "readerthread.h"

#include <thread>

#include <windows.h>

namespace {
// The C runtime's table of descriptors, over which the read-ahead holds its handles.
constexpr int RuntimeDescriptors = 2048;
// What the program itself may hold open beside the read-ahead at most: the report, the file
// our library reads, a listing, and what the system's own libraries open.
constexpr int OwnDescriptors = 64;
} // namespace

void startReaderThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

void becomeReader() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

int descriptorsLeft() {
    // Windows sets no limit a process meets on its handles; the runtime's table is the bound.
    return RuntimeDescriptors - OwnDescriptors;
}
