// The one open file of the file being read; closed when the handle goes.
#pragma once

#include "nativepath.h"

#include <cstddef>
#include <cstdint>

namespace vbmp3 {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // What tells one version of a file from another; inode 0: not known.
    struct Identity {
        uint64_t size = 0;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
    };

    // Bytes of the file its caller has already read: its size, its first and its last bytes,
    // and the file they were read from.
    struct Prefetched {
        Identity file;
        const uint8_t* head = nullptr;
        size_t headSize = 0;
        const uint8_t* tail = nullptr;
        size_t tailSize = 0;
    };

    // Opens a regular file for reading; anything else (directory, FIFO, device) is refused.
    bool open(const NativePath::Char* path);
    // Takes the size and the bytes held in `bytes`; the file at `path` is opened only when a
    // read needs other bytes. The path and the bytes must outlive the handle's use.
    bool open(const NativePath::Char* path, const Prefetched& bytes);
    void close();
    bool isOpen() const { return handle_ != kNoHandle; }
    uint64_t size() const { return size_; }

    // Reads up to n bytes at pos; returns the count read, or -1 on error.
    long readAt(uint64_t pos, void* buf, size_t n) const;
    // Whether a read needed the file and found another than the one the bytes held came from:
    // what was read of it cannot be trusted, and the file is to be read afresh.
    bool stale() const { return stale_; }

private:
    // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
    using Handle = intptr_t;
    static constexpr Handle kNoHandle = -1;

    // The platform's part. A regular, non-empty file open for reading, or kNoHandle; `seen`
    // gets the file's size and identity.
    static Handle openRegular(const NativePath::Char* path, Identity& seen);
    static void closeHandle(Handle handle);
    // Up to n bytes at pos, fewer only where the file ends; -1 on error.
    static long readHandle(Handle handle, uint64_t pos, void* buf, size_t n);

    // The file of a prefetched one is opened on the first read that needs it.
    mutable Handle handle_ = kNoHandle;
    uint64_t size_ = 0;
    const NativePath::Char* path_ = nullptr;
    Prefetched held_;
    bool prefetched_ = false;
    mutable bool stale_ = false;
};

} // namespace vbmp3
