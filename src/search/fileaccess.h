#pragma once

#include "tags_report/prefetchedfile.h"

#include <cstddef>
#include <cstdint>

// The read-ahead's requests to the storage, in one place: the system's own by default; a test
// puts its own in their place, to refuse one or to keep one waiting until it lets it go.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    // A descriptor of the folder, or of the file opened for reading, at `path` (bytes), taken
    // relative to the folder open as `base`, or as it stands when `base` is -1; -1 when it
    // cannot be opened. Opening a file never waits for a writer or takes a terminal.
    virtual int openFolder(int base, const char* path);
    virtual int openFile(int base, const char* path);
    // The size and identity of the regular file open as `fd`; false for anything else.
    virtual bool identify(int fd, uint64_t& size, FileIdentity& identity);
    // Reads `n` bytes at `pos` into `into`; false on an error or a short read.
    virtual bool readAt(int fd, uint64_t pos, void* into, size_t n);
    virtual void close(int fd);
};
