// The one open file of the file being read; closed when the handle goes.
#pragma once

#include "nativepath.h"

#include <cstddef>
#include <cstdint>

namespace vbmp3 {

class FileHandle {
public:
    // What the system said of the file last opened, regular or not, kept after it is closed.
    struct Facts {
        int64_t size = -1;    // bytes; -1 where the system could not be asked
        int64_t modified = 0; // last written, in seconds since 1970-01-01 UTC
    };

    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens a regular file for reading; anything else (directory, FIFO, device) is refused.
    bool open(const NativePath::Char* path);
    void close();
    bool isOpen() const { return handle_ != kNoHandle; }
    uint64_t size() const { return size_; }
    const Facts& facts() const { return facts_; }

    // Reads up to n bytes at pos; returns the count read, or -1 on error.
    long readAt(uint64_t pos, void* buf, size_t n) const;
    // The system's error number of the last open or read that failed (errno, or GetLastError on
    // Windows); 0 when the file opened and is merely no regular file or empty.
    int error() const { return error_; }
    // The system's error number, in error()'s numbering, for memory running out.
    static int outOfMemory();

private:
    // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
    using Handle = intptr_t;
    static constexpr Handle kNoHandle = -1;

    // The platform's part. A regular, non-empty file open for reading, or kNoHandle with
    // `error` set; `facts` get what the system said of it, even where it is refused.
    static Handle openRegular(const NativePath::Char* path, Facts& facts, int& error);
    static void closeHandle(Handle handle);
    // Up to n bytes at pos, fewer only where the file ends; -1 with `error` set on error.
    static long readHandle(Handle handle, uint64_t pos, void* buf, size_t n, int& error);

    Handle handle_ = kNoHandle;
    uint64_t size_ = 0;
    Facts facts_;
    mutable int error_ = 0;
};

} // namespace vbmp3
