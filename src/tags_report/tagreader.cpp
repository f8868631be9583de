/*
 * Reads one file's tag and sends the outcome on. A result read ahead by another thread is taken
 * from the shared results when there is one; otherwise the file is read here through a FileReader
 * that is built on first use. A full FileRecord becomes a catalogue entry row. A plain ReadInfo
 * becomes an open failure in the view, a failure row, or tag texts shown in the view and written
 * as a success row.
 */
#include "tagreader.h"

#include "fileresults.h"
#include "pathseparator.h"
#include "report.h"
#include "runerror.h"
#include "tagview.h"

#include <algorithm>
#include <cstring>

namespace {
// A field's text ends at its first NUL byte, so no NUL reaches a label or the report.
template <size_t N> std::string_view fieldText(const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte with no NUL yields all N bytes and no
    // read past the array.
    return std::string_view(field, strnlen(field, N));
}
} // namespace

std::array<std::string, 3> tagCaptions(const CodePage& page, std::string_view title,
                                       std::string_view artist, std::string_view comment) {
    return {"Title " + page.toText(title), "Artist " + page.toText(artist),
            "Comment " + page.toText(comment)};
}

TagReader::TagReader(Vbmp3Library& library, Report& report, CodePage codePage, TagView& view)
    : library_(library), report_(report), codePage_(std::move(codePage)), view_(view) {}

FileReader& TagReader::reader() {
    // Built once, so the reach is fixed for the reader's life: Reach::Window for the Classic
    // format, Reach::Whole for every other format.
    if (!reader_)
        reader_.emplace(library_, codePage_,
                        report_.format() == CatalogueFormat::Classic ? FileReader::Reach::Window
                                                                     : FileReader::Reach::Whole);
    return *reader_;
}

void TagReader::MP3_open(const std::string& filname, const std::string& fil2) {
    FileReader& files = reader();
    const std::string path = files.pagePath(filname, fil2);
    FileResult result;
    // When results_ is null or holds nothing for this path, the file is read now instead.
    if (!results_ || !results_->take(filname, result))
        files.read(filname, path, result);
    if (const auto* record = std::get_if<FileRecord>(&result)) {
        writeEntry(filname, fil2, *record);
        return;
    }
    const ReadInfo& info = std::get<ReadInfo>(result);
    if (info.opened == 0) {
        view_.showOpenFailure(CodePage::displayName(filname), FileReader::openError(info));
        return;
    }
    if (info.tagged == 0) {
        report_.WriteFailureRow();
        return;
    }
    // The texts stay in the library's code page, which is the report's: no round trip.
    std::string_view title = fieldText(info.open.title);
    std::string_view artist = fieldText(info.tag.artist);
    std::string_view comment = fieldText(info.tag.comment);
    std::string converted[3];
    // The string_views then point into converted, which must outlive both showTags and
    // WriteSuccessRow below.
    if (files.convertsTexts()) {
        converted[0] = codePage_.fromText(title);
        converted[1] = codePage_.fromText(artist);
        converted[2] = codePage_.fromText(comment);
        title = converted[0];
        artist = converted[1];
        comment = converted[2];
    }
    view_.showTags(codePage_, title, artist, comment);
    report_.WriteSuccessRow(artist, title, codePage_.fromName(fil2), comment, path);
}

void TagReader::writeEntry(const std::string& path, const std::string& name,
                           const FileRecord& record) {
    using Status = CatalogueEntry::Status;
    CatalogueEntry entry;
    entry.path = path;
    entry.name = name;
    // The folder without its last separator, unless that leaves no folder ("/", "c:").
    std::string folder = path.substr(0, path.size() - std::min(path.size(), name.size()));
    if (folder.size() > 1 && isPathSeparator(folder.back()) && folder[folder.size() - 2] != ':')
        folder.pop_back();
    entry.folder = std::move(folder);
    entry.record = &record;
    // Opened and tagged gives Ok, opened without a tag gives NoTag, unopened with openError 0
    // gives NotMpeg, and anything else gives Unreadable.
    entry.status = record.opened           ? (record.tagged ? Status::Ok : Status::NoTag)
                   : record.openError == 0 ? Status::NotMpeg
                                           : Status::Unreadable;
    if (entry.status == Status::Unreadable)
        // A column of the catalogue, not a message: the same in every locale, in the plain
        // words of its other columns.
        entry.error = RunError::reasonText(record.openError, Language::English);
    // Both NotMpeg (error 0) and Unreadable records are shown as open failures in the view.
    if (!record.opened)
        view_.showOpenFailure(CodePage::displayName(path), record.openError);
    report_.WriteEntryRow(entry);
}
