#pragma once

#include "sharedlibrary.h"

#include "vbmp3.h"

#include <string>

// Our MP3 library, loaded from the program's own folder at the first call of one of its
// routines; each routine is looked up at its own first call.
class Vbmp3Library {
public:
    // `path`: absolute; by default the library beside the running program.
    explicit Vbmp3Library(std::string path = defaultPath());

    static std::string defaultPath();

    // The address of the routine `name`; throws RunError 48 or 453 when the library or the
    // routine is missing.
    void* routine(const char* name) { return library_.routine(name); }

private:
    SharedLibrary library_;
};
