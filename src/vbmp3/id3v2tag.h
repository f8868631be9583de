// The ID3v2 tag (2.2, 2.3, 2.4) at the start of a file. Only the frames of the fields we
// return are read; every other frame is passed by its size without reading its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vbmp3 {

class FileWindow;
class TagBody;
class TagFields;
class TextCodec;
enum class TextReach;

class Id3v2Tag {
public:
    Id3v2Tag() = default;
    ~Id3v2Tag();
    Id3v2Tag(const Id3v2Tag&) = delete;
    Id3v2Tag& operator=(const Id3v2Tag&) = delete;

    // Reads the tag at offset 0 into the still empty fields. False when the file does not
    // start with a whole ID3v2 tag.
    bool read(FileWindow& win, uint64_t fileSize, TextCodec& codec, TagFields& fields);
    // Bytes the tag takes at the start of the file (header, frames, padding, footer).
    uint64_t size() const { return size_; }
    // Bytes a whole tag starting at pos takes before end, or 0 when no whole tag starts there.
    static uint64_t sizeAt(FileWindow& win, uint64_t pos, uint64_t end);

private:
    void readFrames(TagBody& body, int version, bool allUnsync, TextCodec& codec,
                    TagFields& fields);
    // Frame contents after the extra header bytes, as much as the reach wants; nullptr when
    // unusable.
    const uint8_t* framePayload(TagBody& body, uint64_t size, int version, uint8_t formatFlags,
                                bool allUnsync, TextReach reach, size_t& n);
    // The zlib stream at p into inflated_, at most cap bytes of it. `start`: room to begin with,
    // doubled while the stream goes on.
    bool inflate(const uint8_t* p, size_t n, size_t start, size_t cap);

    uint64_t size_ = 0;
    std::vector<uint8_t> payload_; // kept across files
    std::vector<uint8_t> inflated_;
    void* zstream_ = nullptr; // z_stream, set up on first compressed frame
};

} // namespace vbmp3
