// A buffered view of part of the file, so that the parsers can ask for bytes at any offset
// while the file is read with a few large preads. The buffer is kept across files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vbmp3 {

class FileHandle;

class FileWindow {
public:
    explicit FileWindow(size_t chunk) : chunk_(chunk) {}

    void reset(const FileHandle* file);

    // Reads [pos, pos + n) into the window at once (n clipped to the end of the file).
    bool load(uint64_t pos, size_t n);
    bool covers(uint64_t pos, size_t n) const {
        return pos >= start_ && pos - start_ <= len_ && n <= len_ - (pos - start_);
    }
    // n bytes at pos, or nullptr when the file does not hold them.
    const uint8_t* get(uint64_t pos, size_t n);
    // Whatever is buffered from pos on (loading a chunk when needed); sets avail.
    const uint8_t* span(uint64_t pos, size_t& avail);

private:
    const FileHandle* file_ = nullptr;
    uint64_t fileSize_ = 0;
    size_t chunk_;
    std::vector<uint8_t> buf_;
    uint64_t start_ = 0;
    size_t len_ = 0;
};

} // namespace vbmp3
