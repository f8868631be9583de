#include "readerthread.h"

#include <memory>
#include <system_error>

#include <process.h>
#include <windows.h>

namespace {
// A reader's stack, reserved: listing a folder and our library's read need a few pages.
constexpr unsigned ReaderStack = 512 * 1024;
// The C runtime's table of descriptors, which the readers' listings take from.
constexpr int RuntimeDescriptors = 2048;
// What the program itself may hold open beside the read-ahead at most: the report, the file
// our library reads, a listing, and what the system's own libraries open.
constexpr int OwnDescriptors = 64;

unsigned __stdcall runWork(void* arg) {
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
    (*work)();
    return 0;
}
} // namespace

void startReaderThread(std::function<void()> work) {
    auto held = std::make_unique<std::function<void()>>(std::move(work));
    const uintptr_t thread = _beginthreadex(nullptr, ReaderStack, runWork, held.get(),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0)
        throw std::system_error(errno, std::generic_category());
    held.release(); // the thread owns it now
    CloseHandle(reinterpret_cast<HANDLE>(thread));
}

void prepareReaders() {}

void becomeReader(bool walksOwn) {
    if (!walksOwn)
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

int descriptorsLeft() {
    // Windows sets no limit a process meets on its handles; the runtime's table is the bound.
    return RuntimeDescriptors - OwnDescriptors;
}

bool shortOfResources(int systemError) {
    switch (systemError) {
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
        return true;
    default:
        return false;
    }
}

long threadWaits() {
    return -1; // not counted: the time a request takes tells
}

int outOfMemoryError() {
    return ERROR_NOT_ENOUGH_MEMORY;
}
