#include "tagreader.h"

#include "pathseparator.h"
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
    agreeCodePage();
    OpenInfo openInfo{};
    TagInfo tagInfo{};
    // Where the bare name ends the path, the path in the page is its folder's bytes and the
    // name's, converted apart: a byte inside a character may be the separator (0x5C in
    // code page 932), so the name is not found again in the converted path.
    const size_t nameStart = filname.size() - std::min(filname.size(), fil2.size());
    const bool lastPart = nameStart > 0 && filname.ends_with(fil2) &&
                          filname[nameStart - 1] == PathSeparator &&
                          fil2.find(PathSeparator) == std::string::npos;
    const std::string bare = codePage_.fromName(fil2);
    const std::string path = lastPart ? codePage_.fromName(filname.substr(0, nameStart)) + bare
                                      : codePage_.fromName(filname);
    std::unique_ptr<PrefetchedFile> bytes = prefetched_ ? prefetched_->takeFile(filname) : nullptr;
    int16_t opened = 0;
    if (bytes) {
        const Vbmp3Bytes held = vbmp3Bytes(*bytes);
        opened = library_.openFile(filname, path, &held, &openInfo);
        prefetched_->giveBack(std::move(bytes)); // the library keeps nothing of them
    } else {
        opened = library_.openFile(filname, path, nullptr, &openInfo);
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
    std::string_view title = fieldText(openInfo.title);
    std::string_view artist = fieldText(tagInfo.artist);
    std::string_view comment = fieldText(tagInfo.comment);
    std::string converted[3];
    if (convertTexts_) {
        converted[0] = codePage_.fromText(title);
        converted[1] = codePage_.fromText(artist);
        converted[2] = codePage_.fromText(comment);
        title = converted[0];
        artist = converted[1];
        comment = converted[2];
    }
    view_.showTags(codePage_, title, artist, comment);
    report_.WriteSuccessRow(artist, title, bare, comment, path);
    library_.close();
}

void TagReader::agreeCodePage() {
    if (pageAgreed_)
        return;
    // Our library speaks UTF-8 and code page 932; any other page is converted here.
    convertTexts_ = library_.setCodePage(codePage_.number()) == 0;
    if (convertTexts_)
        library_.setCodePage(65001);
    pageAgreed_ = true;
}
