#include "filereader.h"

#include "pathseparator.h"
#include "vbmp3library.h"

#include <algorithm>

FileReader::FileReader(Vbmp3Library& library, const CodePage& page)
    : routine_(library.routine(routineName())), page_(page.ownCopy()),
      libraryPage_(page.number() == 932 ? 932 : 65001) {}

FileReader::FileReader(const FileReader& other)
    : routine_(other.routine_), page_(other.page_.ownCopy()), libraryPage_(other.libraryPage_) {}

std::string FileReader::pagePath(const std::string& path, const std::string& name) const {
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
