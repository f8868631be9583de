#pragma once

#include "vbmp3.h"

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

// Which file bytes were read from: the same path may name another file later.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
};

// What our MP3 library needs of a file, read before the tag reader reaches it: its size, its
// first bytes (the ID3v2 tag and the first frames) and its last bytes (ID3v1, APEv2).
struct PrefetchedFile {
    uint64_t size = 0;
    FileIdentity identity;
    FileBytes head;
    FileBytes tail;
};

// The bytes held, as our library takes them.
inline Vbmp3Bytes vbmp3Bytes(const PrefetchedFile& file) {
    return {file.size,
            file.head.data(),
            file.head.size(),
            file.tail.data(),
            file.tail.size(),
            file.identity.device,
            file.identity.inode,
            file.identity.modifiedSeconds,
            file.identity.modifiedNanoseconds};
}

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
