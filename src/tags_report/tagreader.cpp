#include "tagreader.h"

#include "prefetchedfile.h"
#include "report.h"
#include "tagview.h"
#include "vbmp3library.h"

#include <cstring>

namespace {
// A field's text ends at its first NUL byte, so no NUL reaches a label or the report.
template <size_t N> QByteArrayView fieldText(const char (&field)[N]) {
    return QByteArrayView(field, static_cast<qsizetype>(strnlen(field, N)));
}
} // namespace

std::array<QString, 3> tagCaptions(const CodePage& page, QByteArrayView title,
                                   QByteArrayView artist, QByteArrayView comment) {
    return {QStringLiteral("Title ") + page.toUnicode(title),
            QStringLiteral("Artist ") + page.toUnicode(artist),
            QStringLiteral("Comment ") + page.toUnicode(comment)};
}

TagReader::TagReader(Vbmp3Library& library, Report& report, CodePage codePage, TagView& view)
    : library_(library), report_(report), codePage_(std::move(codePage)), view_(view) {}

void TagReader::MP3_open(const QString& filname, const QString& fil2) {
    OpenInfo openInfo{};
    TagInfo tagInfo{};
    const QByteArray path = codePage_.fromUnicode(filname);
    std::unique_ptr<PrefetchedFile> bytes = prefetched_ ? prefetched_->takeFile(path) : nullptr;
    int16_t opened = 0;
    if (bytes) {
        const Vbmp3Bytes held = vbmp3Bytes(*bytes);
        opened = library_.openBytes(path.constData(), &held, &openInfo);
        prefetched_->giveBack(std::move(bytes)); // the library keeps nothing of them
    } else {
        opened = library_.open(path.constData(), &openInfo);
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
    const QByteArrayView title = fieldText(openInfo.title);
    const QByteArrayView artist = fieldText(tagInfo.artist);
    const QByteArrayView comment = fieldText(tagInfo.comment);
    view_.showTags(codePage_, title, artist, comment);
    // The bare name ends the path: its bytes are the path's last part (no code page uses "/"
    // inside a character).
    const qsizetype nameStart = filname.size() - fil2.size();
    const bool lastPart = nameStart > 0 && filname.endsWith(fil2) &&
                          filname[nameStart - 1] == u'/' && !fil2.contains(u'/');
    const QByteArray bare = lastPart ? QByteArray() : codePage_.fromUnicode(fil2);
    const QByteArrayView bareBytes =
        lastPart ? QByteArrayView(path).sliced(path.lastIndexOf('/') + 1) : QByteArrayView(bare);
    report_.WriteSuccessRow(artist, title, bareBytes, comment, QByteArrayView(path));
    library_.close();
}
