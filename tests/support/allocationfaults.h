// Allocation failures made inside our MP3 library's own code, for tests on Linux: the test
// program replaces the global operator new, and the library, a shared object, takes the
// program's. Inert but while an AllocationFaults lives; one at a time.
#pragma once

#include <cstddef>
#include <string>

class AllocationFaults {
public:
    enum class Fault {
        OutOfMemory, // std::bad_alloc
        LengthError, // std::length_error, as a size no allocation could meet gives
        Hold,        // waits until release(), the thread inside the library
    };
    enum class Threads { Others, All };
    struct Plan {
        std::string library = "libvbmp3.so"; // the loaded object's file name
        Fault fault = Fault::OutOfMemory;
        // Every nth allocation of at least minBytes that the library's code makes, counted on
        // each thread apart, so that a thread's reads fail the same way every run.
        int every = 1;
        size_t minBytes = 1;
        // Others: the thread that makes the AllocationFaults is spared (the walk's thread).
        Threads threads = Threads::Others;
    };

    // Throws when the library is not loaded.
    explicit AllocationFaults(const Plan& plan);
    // Lets held threads go.
    ~AllocationFaults();
    AllocationFaults(const AllocationFaults&) = delete;
    AllocationFaults& operator=(const AllocationFaults&) = delete;

    // Allocations failed or held so far.
    long faults() const;
    // Until a thread is held, or a minute; false after the minute.
    bool waitUntilHeld() const;
    void release() const;
};
