#include "tagreader.h"

#include "prefetchedfile.h"
#include "report.h"
#include "tagview.h"
#include "vbmp3library.h"

#include <algorithm>
#include <cstring>

namespace {
// A field's text ends at its first NUL byte, so no NUL reaches a label or the report.
template <size_t N> std::string_view fieldText(const char (&field)[N]) {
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

void TagReader::MP3_open(const std::string& filname, const std::string& fil2) {
    OpenInfo openInfo{};
    TagInfo tagInfo{};
    const std::string path = codePage_.fromName(filname);
    std::unique_ptr<PrefetchedFile> bytes = prefetched_ ? prefetched_->takeFile(path) : nullptr;
    int16_t opened = 0;
    if (bytes) {
        const Vbmp3Bytes held = vbmp3Bytes(*bytes);
        opened = library_.openBytes(path.c_str(), &held, &openInfo);
        prefetched_->giveBack(std::move(bytes)); // the library keeps nothing of them
    } else {
        opened = library_.open(path.c_str(), &openInfo);
    }
    if (opened == 0) {
        view_.showOpenFailure(CodePage::displayName(filname));
        return;
    }
    if (library_.getTagInfo(&tagInfo) == 0) {
        report_.WriteFailureRow();
        return;
    }
    // The texts stay in the library's code page, which is the report's: no round trip.
    const std::string_view title = fieldText(openInfo.title);
    const std::string_view artist = fieldText(tagInfo.artist);
    const std::string_view comment = fieldText(tagInfo.comment);
    view_.showTags(codePage_, title, artist, comment);
    // The bare name ends the path: its bytes are the path's last part (no code page uses "/"
    // inside a character).
    const size_t nameStart = filname.size() - std::min(filname.size(), fil2.size());
    const bool lastPart = nameStart > 0 && filname.ends_with(fil2) &&
                          filname[nameStart - 1] == '/' && fil2.find('/') == std::string::npos;
    const std::string bare = lastPart ? std::string() : codePage_.fromName(fil2);
    const std::string_view bareBytes =
        lastPart ? std::string_view(path).substr(path.rfind('/') + 1) : std::string_view(bare);
    report_.WriteSuccessRow(artist, title, bareBytes, comment, path);
    library_.close();
}
