// The one open file descriptor of the file being read; closed when the handle goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vbmp3 {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens a regular file for reading; anything else (directory, FIFO, device) is refused.
    bool open(const char* path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }

    // Reads up to n bytes at pos; returns the count read, or -1 on error.
    long readAt(uint64_t pos, void* buf, size_t n) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace vbmp3
