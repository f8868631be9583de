// One MP3 file: its audio properties and tag fields, all read when it is opened. The file
// descriptor is only held while open() runs; the results stay until the next open.
#pragma once

#include "apetag.h"
#include "filehandle.h"
#include "filewindow.h"
#include "id3v2tag.h"
#include "readwindows.h"
#include "riffwave.h"
#include "streamfinder.h"
#include "tagfields.h"
#include "textcodec.h"
#include "vbrheader.h"

#include <cstdint>

namespace vbmp3 {

struct AudioInfo {
    int bitRate = 0; // kbit/s
    int sampleRate = 0;
    int channels = 0;
    int seconds = 0;
    // What only the whole record gives. Its bit rate is the frame's where the stream says it is
    // constant; its length, rounded, is what `seconds` cuts.
    int version = 0;
    int layer = 0;
    int averageBitRate = 0;
    int64_t milliseconds = 0;
    VbrHeader::Kind lengthFrom = VbrHeader::Kind::None;
};

class Mp3File {
public:
    // False (and nothing current) unless the file holds MPEG audio. `reach`: how much of each
    // text is kept.
    bool open(const NativePath::Char* path, TextReach reach);
    void close() { open_ = false; }
    bool isOpen() const { return open_; }
    // The system's error number where the file could not be opened or read; 0 otherwise.
    int systemError() const { return file_.error(); }
    // What the system said of the file at the last open, whatever it held.
    const FileHandle::Facts& facts() const { return file_.facts(); }
    bool hasTag() const { return open_ && hasTag_; }
    const TagFields& fields() const { return fields_; }
    const AudioInfo& audio() const { return audio_; }
    TextCodec& codec() { return codec_; }

private:
    bool parseOpenFile();
    bool parse();
    // Audio properties of the stream whose first frame, first, starts at pos.
    void readProperties(uint64_t pos, uint64_t end, const MpegHeader& first);

    FileHandle file_;
    // Buffers are members so that they are reused from file to file.
    FileWindow head_{kHeadRead};
    FileWindow tail_{kTailRead};
    Id3v2Tag id3v2_;
    ApeTag ape_;
    RiffWave riff_;
    StreamFinder finder_;
    TextCodec codec_;
    TagFields fields_;
    AudioInfo audio_;
    bool open_ = false;
    bool hasTag_ = false;
};

} // namespace vbmp3
