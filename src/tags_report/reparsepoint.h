#pragma once

#include <cstdint>

// What a Windows directory entry or open file is to us, from its attributes and reparse tag
// alone, so the rules hold the same wherever they are checked. The values are the file
// system's own (FILE_ATTRIBUTE_*, IO_REPARSE_TAG_*); the tag means something only where the
// reparse point attribute is set.
namespace reparse {

constexpr uint32_t DirectoryAttribute = 0x10;
constexpr uint32_t ReparsePointAttribute = 0x400;
// The tag's bit that makes a reparse point stand for another name.
constexpr uint32_t NameSurrogateBit = 0x20000000;

// A junction, a symbolic link or a mounted folder: a name for something elsewhere, which a
// walk must not enter (it could loop) nor the report write through. Every other reparse point
// (a cloud placeholder, a deduplicated or compressed file) is the entry itself. No reparse
// point has the tag zero: where the system tells none (Wine gives a Unix link no tag), it may
// be a link, and is taken for one.
constexpr bool isLink(uint32_t attributes, uint32_t tag) {
    return (attributes & ReparsePointAttribute) && ((tag & NameSurrogateBit) || tag == 0);
}

// What the report does with an existing entry under its name.
enum class ReportTarget {
    Overwrite,         // a regular file: empty it and write
    OverwriteFiltered, // a regular file held by a file system filter: open it again through
                       // the filter (not the reparse point itself), then as Overwrite
    Link,              // refused: a planted link is never followed
    Folder,            // refused
};

constexpr ReportTarget reportTarget(uint32_t attributes, uint32_t tag) {
    if (isLink(attributes, tag))
        return ReportTarget::Link;
    if (attributes & DirectoryAttribute)
        return ReportTarget::Folder;
    if (attributes & ReparsePointAttribute)
        return ReportTarget::OverwriteFiltered;
    return ReportTarget::Overwrite;
}

} // namespace reparse
