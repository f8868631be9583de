/*
 * Reads files through the library's reentrant routine, either into the window's fields or, with
 * Reach::Whole, into a whole record through a RecordReader. Each reader holds its own copy of the
 * code page. The library is told page 932 when that is the page, and UTF-8 otherwise.
 */
#include "filereader.h"

#include "pathseparator.h"
#include "vbmp3library.h"

#include <algorithm>

FileReader::FileReader(Vbmp3Library& library, const CodePage& page, Reach reach)
    : routine_(library.routine(routineName())), page_(page.ownCopy()),
      libraryPage_(page.number() == 932 ? 932 : 65001) {
    if (reach == Reach::Whole)
        record_.emplace(library);
}

FileReader::FileReader(const FileReader& other)
    : routine_(other.routine_), record_(other.record_), page_(other.page_.ownCopy()),
      libraryPage_(other.libraryPage_) {}

std::string FileReader::pagePath(const std::string& path, const std::string& name) const {
    // nameStart is where `name` would begin at the end of `path`. The path is split there only
    // when it truly ends with a separator followed by that name: "/m/a.mp3" with "a.mp3" gives
    // nameStart 3, and path[2] is '/'. Otherwise the whole path is converted at once.
    const size_t nameStart = path.size() - std::min(path.size(), name.size());
    const bool lastPart = nameStart > 0 && path.ends_with(name) &&
                          path[nameStart - 1] == PathSeparator &&
                          name.find(PathSeparator) == std::string::npos;
    return lastPart ? page_.fromName(path.substr(0, nameStart)) + page_.fromName(name)
                    : page_.fromName(path);
}

void FileReader::read(const std::string& path, const std::string& pagePath, ReadInfo& info) const {
    call(routine_, path, pagePath, libraryPage_, info);
}

void FileReader::read(const std::string& path, const std::string& pagePath,
                      FileResult& result) const {
    if (record_) {
        result = record_->read(path);
        return;
    }
    // A result already holding a ReadInfo is reused. Any other alternative is first replaced by a
    // fresh ReadInfo.
    if (!std::holds_alternative<ReadInfo>(result))
        result = ReadInfo{};
    read(path, pagePath, std::get<ReadInfo>(result));
}

FileResult FileReader::unread(int systemError) const {
    if (record_) {
        // The record's openError comes from a ReadInfo carrying the same system number, so the
        // platform's openError maps it to errno the same way for both reaches.
        FileRecord record;
        record.systemError = systemError;
        ReadInfo info{};
        info.systemError = systemError;
        record.openError = openError(info);
        return record;
    }
    ReadInfo info{};
    info.systemError = systemError;
    return info;
}
