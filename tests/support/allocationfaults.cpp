/*
 * Injects allocation faults into one shared library by replacing the global operator new and
 * operator new[]. Each call passes its return address to atAllocation, which acts only while armed
 * and only when that address lies inside the library's executable segment, found by findCode. The
 * constructor writes the plan into the shared State, bumps its generation and arms last. Each
 * thread's thread_local count then restarts on its next checked allocation. Held threads block on
 * State's condition variable until release(), which the destructor calls after disarming.
 */
#include "allocationfaults.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>

#include <link.h>

namespace {

// Looked at first: the state itself is allocated.
constinit std::atomic<bool> armed{false};

// Never destroyed: a reader that nobody joins may allocate after the test is over.
struct State {
    // Bumped by each constructor; a thread whose saved generation differs resets its count, so
    // counts never carry over between plans.
    std::atomic<long> generation{0};
    std::atomic<uintptr_t> codeStart{0};
    std::atomic<uintptr_t> codeEnd{0};
    std::atomic<AllocationFaults::Fault> fault{};
    std::atomic<int> every{1};
    std::atomic<size_t> minBytes{1};
    std::atomic<long> faults{0};
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
};

State& state() {
    static State* s = new State;
    return *s;
}

struct ThreadCount {
    long generation = -1;
    long allocations = 0;
    bool spared = false;
};
// Per-thread count, valid only for the generation it stores; spared marks the constructing thread
// under Threads::Others.
thread_local ThreadCount counted;

// The library's executable segment.
struct Code {
    std::string_view name;
    uintptr_t start = 0;
    uintptr_t end = 0;
};

int findCode(dl_phdr_info* info, size_t, void* data) {
    Code& code = *static_cast<Code*>(data);
    const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
    // Matches the exact name, or a path ending in '/' plus the name, so "libvbmp3.so" matches
    // "/usr/lib/libvbmp3.so" but not "/usr/lib/xlibvbmp3.so".
    if (path != code.name &&
        !(path.ends_with(code.name) && path[path.size() - code.name.size() - 1] == '/'))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& segment = info->dlpi_phdr[i];
        // Takes the first loadable executable segment; returning 1 stops dl_iterate_phdr.
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            code.start = info->dlpi_addr + segment.p_vaddr;
            code.end = code.start + segment.p_memsz;
            return 1;
        }
    }
    // Returning 0 keeps dl_iterate_phdr walking to the next object.
    return 0;
}

void atAllocation(size_t bytes, const void* caller) {
    if (!armed.load(std::memory_order_acquire))
        return;
    State& s = state();
    if (bytes < s.minBytes)
        return;
    const auto at = reinterpret_cast<uintptr_t>(caller);
    // The half-open range [codeStart, codeEnd) leaves allocations made by any other code, the
    // test's own included, untouched.
    if (at < s.codeStart || at >= s.codeEnd)
        return;
    const long generation = s.generation;
    if (counted.generation != generation)
        counted = {generation, 0, false};
    // With every = 3 a thread's 3rd, 6th and 9th counted allocations fault; a spared thread
    // returns before counting, so its count never grows.
    if (counted.spared || ++counted.allocations % s.every != 0)
        return;
    ++s.faults;
    switch (s.fault.load()) {
    case AllocationFaults::Fault::OutOfMemory:
        throw std::bad_alloc();
    case AllocationFaults::Fault::LengthError:
        throw std::length_error("injected");
    case AllocationFaults::Fault::Hold: {
        std::unique_lock<std::mutex> lock(s.mutex);
        ++s.held;
        s.changed.notify_all();
        // The held thread stays inside operator new until released is set; the notify above wakes
        // waitUntilHeld.
        s.changed.wait(lock, [&] { return s.released; });
        --s.held;
        // After release, Hold falls through and the allocation proceeds normally.
        break;
    }
    }
}

void* allocate(size_t bytes, const void* caller) {
    atAllocation(bytes, caller);
    for (;;) {
        // A zero-byte request asks malloc for one byte, so a non-null pointer is expected back.
        if (void* p = std::malloc(bytes ? bytes : 1))
            return p;
        // Retries as the standard operator new does: a new handler gets the chance to free memory
        // before the next malloc.
        if (const std::new_handler handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

} // namespace

AllocationFaults::AllocationFaults(const Plan& plan) {
    Code code{plan.library};
    dl_iterate_phdr(findCode, &code);
    // No executable segment found leaves start at 0.
    if (code.start == 0)
        throw std::runtime_error(plan.library + " is not loaded");
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Cleared under the mutex that held threads wait on, so a new Hold plan blocks again.
        s.released = false;
    }
    s.codeStart = code.start;
    s.codeEnd = code.end;
    s.fault = plan.fault;
    s.every = plan.every;
    s.minBytes = plan.minBytes;
    s.faults = 0;
    // The generation bump invalidates every thread's old count; the constructing thread resets
    // now, with spared set for Threads::Others.
    counted = {++s.generation, 0, plan.threads == Threads::Others};
    // Armed last with a release store, so a thread whose acquire load sees true also sees the plan
    // stored above.
    armed.store(true, std::memory_order_release);
}

AllocationFaults::~AllocationFaults() {
    // Disarmed before release, so freed threads' later allocations return early instead of being
    // held again.
    armed = false;
    release();
}

long AllocationFaults::faults() const {
    return state().faults;
}

bool AllocationFaults::waitUntilHeld() const {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Returns the predicate's value, so false means a minute passed with no thread held.
    return s.changed.wait_for(lock, std::chrono::minutes(1), [&] { return s.held > 0; });
}

void AllocationFaults::release() const {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.released = true;
    s.changed.notify_all();
}

// The program's own, which every shared object in the process takes instead of the runtime's.
void* operator new(size_t bytes) {
    // The return address is the code that asked for memory, checked against the library's segment.
    return allocate(bytes, __builtin_return_address(0));
}

void* operator new[](size_t bytes) {
    return allocate(bytes, __builtin_return_address(0));
}
