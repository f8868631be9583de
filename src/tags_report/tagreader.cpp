#include "tagreader.h"

#include "report.h"
#include "tagview.h"
#include "vbmp3library.h"

#include <cstring>

namespace {
// A field's text ends at its first NUL byte, so no NUL reaches a label or the report.
template <size_t N> QString fieldText(const CodePage& page, const char (&field)[N]) {
    return page.toUnicode(QByteArrayView(field, static_cast<qsizetype>(strnlen(field, N))));
}
} // namespace

TagReader::TagReader(Vbmp3Library& library, Report& report, CodePage codePage, TagView& view)
    : library_(library), report_(report), codePage_(std::move(codePage)), view_(view) {}

void TagReader::MP3_open(const QString& filname, const QString& fil2) {
    OpenInfo openInfo{};
    TagInfo tagInfo{};
    const QByteArray path = codePage_.fromUnicode(filname);
    if (library_.open(path.constData(), &openInfo) == 0) {
        view_.showOpenFailure(filname);
        return;
    }
    if (library_.getTagInfo(&tagInfo) == 0) {
        report_.WriteFailureRow();
        return;
    }
    const QString title = fieldText(codePage_, openInfo.title);
    const QString artist = fieldText(codePage_, tagInfo.artist);
    const QString comment = fieldText(codePage_, tagInfo.comment);
    view_.showTagCaptions(QStringLiteral("Title ") + title, QStringLiteral("Artist ") + artist,
                          QStringLiteral("Comment ") + comment);
    report_.WriteSuccessRow(artist, title, fil2, comment, filname);
    library_.close();
}
