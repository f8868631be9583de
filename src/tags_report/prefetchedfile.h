#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <vector>

// What our MP3 library needs of a file, read before the tag reader reaches it: its size, its
// first bytes (the whole ID3v2 tag and the first frames) and its last bytes (ID3v1, APEv2).
struct PrefetchedFile {
    uint64_t size = 0;
    std::vector<uint8_t> head;
    std::vector<uint8_t> tail;
};

// Files read ahead of the tag reader, handed over on request.
class PrefetchedFiles {
public:
    virtual ~PrefetchedFiles() = default;
    // The bytes read of the file at `path` (encoded), or null when none are held for it.
    virtual std::unique_ptr<PrefetchedFile> takeFile(QByteArrayView path) = 0;
};
