/*
 * Reads one file's record through the library's looked-up routine into a RecordInfo and fills a
 * FileRecord from it. HeldRecord passes the RecordInfo to the library's free routine when read
 * returns or throws.
 */
#include "recordreader.h"

#include "vbmp3library.h"

#include "vbmp3.h"

namespace {

// Frees the library's texts however the copy ends.
class HeldRecord {
public:
    explicit HeldRecord(void* free) : free_(reinterpret_cast<decltype(&vbmp3_freeRecord)>(free)) {}
    // Runs even when a string assignment throws std::bad_alloc, so the library's texts never
    // outlive read.
    ~HeldRecord() { free_(&record); }
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;

    RecordInfo record{};

private:
    decltype(&vbmp3_freeRecord) free_;
};

} // namespace

RecordReader::RecordReader(Vbmp3Library& library)
    : read_(library.routine(routineName())), free_(library.routine("vbmp3_freeRecord")) {}

FileRecord RecordReader::read(const std::string& path) const {
    HeldRecord held(free_);
    const RecordInfo& r = held.record;
    // Its returned number is not used: opened and systemError in the record tell the outcome.
    call(read_, path, held.record);
    FileRecord out;
    out.opened = r.opened != 0;
    out.tagged = r.tagged != 0;
    out.openError = openError(r.systemError);
    out.systemError = r.systemError;
    out.title = r.title;
    out.artist = r.artist;
    out.album = r.album;
    out.year = r.year;
    out.track = r.track;
    out.genre = r.genre;
    out.comment = r.comment;
    out.version = r.version;
    out.layer = r.layer;
    out.bitRate = r.bitRate;
    out.sampleRate = r.sampleRate;
    out.channels = r.channels;
    out.lengthFrom = r.lengthFrom;
    out.milliseconds = r.milliseconds;
    out.size = r.size;
    out.modified = r.modified;
    return out;
}
