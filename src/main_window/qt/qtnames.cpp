/*
 * Converts names between raw bytes and Qt strings without loss. decodeName keeps valid UTF-8 and
 * turns each other byte into a lone low surrogate; encodeName turns those back into their bytes.
 * displayName reads through the recovered bytes.
 */
#include "qtnames.h"

#include "tags_report/codepage.h"
#include "tags_report/utf8.h"

#include <string_view>

namespace {

// Escapes run from 0xDC80 to 0xDCFF, bytes 0x80 to 0xFF; byte 0x93, for example, becomes U+DC93.
constexpr char16_t EscapeBase = 0xDC00;

bool isEscape(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

bool hasSurrogate(QStringView text) {
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

int validSequence(const unsigned char* p, qsizetype left) {
    return utf8::validSequence(std::string_view(reinterpret_cast<const char*>(p), size_t(left)));
}

// Encodes `text` with `plain` for its ordinary runs and each escape as its byte.
template <typename Encode> QByteArray encodeEscaped(QStringView text, Encode plain) {
    QByteArray out;
    qsizetype run = 0;
    // The loop runs one past the end so the last plain run is flushed. Each escape ends a run and
    // adds its byte after it, so "a", U+DC93, "b" gives "a", 0x93, "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isEscape(text[i].unicode()))
            continue;
        // An escape only stands for a byte when it is not the low half of a pair.
        if (i < text.size() && i > 0 && text[i - 1].isHighSurrogate())
            continue;
        out += plain(text.sliced(run, i - run));
        if (i < text.size())
            out += static_cast<char>(text[i].unicode() - EscapeBase);
        run = i + 1;
    }
    return out;
}

} // namespace

QString decodeName(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype at = 0;
    int len = 0;
    // A name that is valid UTF-8 throughout decodes in a single call; otherwise decoding resumes
    // at the first bad byte.
    while (at < n && (len = validSequence(p + at, n - at)) > 0)
        at += len;
    if (at == n)
        return QString::fromUtf8(bytes);
    QString out = QString::fromUtf8(bytes.first(at));
    while (at < n) {
        len = validSequence(p + at, n - at);
        if (len == 0) {
            // A byte that starts no valid sequence becomes its escape, and decoding goes on at the
            // next byte.
            out += QChar(static_cast<char16_t>(EscapeBase + p[at]));
            ++at;
        } else {
            out += QString::fromUtf8(bytes.sliced(at, len));
            at += len;
        }
    }
    return out;
}

QByteArray encodeName(QStringView name) {
    const auto plain = [](QStringView part) { return part.toUtf8(); };
    // Without any surrogate there can be no escape, so the whole name is encoded at once.
    return hasSurrogate(name) ? encodeEscaped(name, plain) : plain(name);
}

QString displayName(QStringView name) {
    const QByteArray bytes = encodeName(name);
    return QString::fromStdString(
        CodePage::displayName(std::string_view(bytes.data(), bytes.size())));
}
