#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// Storage for bytes about to be read: left as it is, where a vector would first fill it with
// zeros.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using FileBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// What our MP3 library needs of a file, read before the tag reader reaches it: its size, its
// first bytes (the whole ID3v2 tag and the first frames) and its last bytes (ID3v1, APEv2).
struct PrefetchedFile {
    uint64_t size = 0;
    FileBytes head;
    FileBytes tail;
};

// Files read ahead of the tag reader, handed over on request.
class PrefetchedFiles {
public:
    virtual ~PrefetchedFiles() = default;
    // The bytes read of the file at `path` (as the system names it), or null when none are held for
    // it.
    virtual std::unique_ptr<PrefetchedFile> takeFile(std::string_view path) = 0;
    // Bytes taken and no longer needed, for their storage to be used again.
    virtual void giveBack(std::unique_ptr<PrefetchedFile> file) { file.reset(); }
};
