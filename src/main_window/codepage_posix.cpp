/*
 * Converts between Unicode and bytes on POSIX with iconv. The system page is UTF-8 and needs no
 * converter. Page 932 holds a pair of iconv descriptors (UTF-8 to CP932 and back) behind a shared
 * pointer, so copies of a CodePage use the same pair. File names decode byte-exact: valid UTF-8
 * decodes normally, and each other byte becomes a lone surrogate in U+DC80 to U+DCFF. Encoding
 * writes those bytes back between the encoded ordinary runs. displayName splits a path on "/" and
 * renders again only the parts that hold such escapes.
 */
#include "codepage.h"

#include "legacytext.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

class Iconv {
public:
    // iconv_open signals failure with (iconv_t)-1, which valid() tests; the destructor closes only
    // a descriptor that opened.
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; an input sequence the target cannot hold is replaced by `replacement`
    // and skipped by `skip` bytes.
    QByteArray convert(QByteArrayView in, QByteArrayView replacement, int skip) {
        QByteArray out;
        // Starts at twice the input plus slack and grows on demand.
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = static_cast<size_t>(in.size());
        char* dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        // Resets the descriptor's shift state, since the descriptor is shared and reused between
        // calls.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft > 0) {
            if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
                break;
            // Grows when iconv runs out of room or the replacement would not fit, e.g. 8 bytes
            // used of 8 become 32. dst is recomputed because resizing may move the buffer.
            if (errno == E2BIG || dstLeft < static_cast<size_t>(replacement.size())) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2 + 16);
                dst = out.data() + used;
                dstLeft = static_cast<size_t>(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL: one character the other side cannot hold.
            memcpy(dst, replacement.data(), replacement.size());
            dst += replacement.size();
            dstLeft -= replacement.size();
            // Skips the fixed count, or the UTF-8 length of the lead byte (0xE2 skips 3). The
            // result is capped by what remains, for a sequence cut off at the end.
            const size_t n = std::min(srcLeft, static_cast<size_t>(utf8SequenceLength(*src, skip)));
            src += n;
            srcLeft -= n;
        }
        out.resize(dst - out.data());
        return out;
    }

private:
    static int utf8SequenceLength(char lead, int fixed) {
        if (fixed > 0)
            return fixed;
        const auto c = static_cast<unsigned char>(lead);
        // Below 0xC0 (ASCII or a stray continuation byte) 1, up to 0xDF 2, up to 0xEF 3, else 4.
        return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    iconv_t cd_;
};

// A byte b becomes EscapeBase + b; only bytes 0x80 to 0xFF can be invalid UTF-8, so escapes fall
// in U+DC80 to U+DCFF.
constexpr char16_t EscapeBase = 0xDC00;

bool isEscape(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Any surrogate, paired or not, counts; this is a cheap test before the escape-aware paths.
bool hasSurrogate(QStringView text) {
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// The length of the valid UTF-8 sequence at `p` (strict: no overlong forms, no surrogates,
// nothing past U+10FFFF), or 0.
int validSequence(const unsigned char* p, qsizetype left) {
    const unsigned char c = p[0];
    int n = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c < 0x80)
        return 1;
    // The second-byte range rules out overlong forms (0xE0 needs at least 0xA0, 0xF0 at least
    // 0x90) and surrogates (0xED at most 0x9F). It also stops at U+10FFFF (0xF4 at most 0x8F), so
    // "ED A0 80" yields 0. Lead bytes 0xC0, 0xC1 and 0xF5 and above are rejected.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < n || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < n; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return n;
}

// Encodes `text` with `plain` for its ordinary runs and each escape as its byte.
template <typename Encode> QByteArray encodeEscaped(QStringView text, Encode plain) {
    QByteArray out;
    qsizetype run = 0;
    // Runs one step past the end so the final ordinary run is flushed.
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

// Created only for page 932; the UTF-8 page leaves converters_ null.
struct CodePage::Converters {
    Iconv encode{"CP932", "UTF-8"};
    Iconv decode{"UTF-8", "CP932"};
};

CodePage::CodePage(int number) : number_(number) {
    if (number_ == 932)
        converters_ = std::make_shared<Converters>();
}

CodePage CodePage::system() {
    return CodePage(65001);
}

CodePage CodePage::cp932() {
    return CodePage(932);
}

QByteArray CodePage::fromUnicode(QStringView text) const {
    const auto plain = [this](QStringView part) {
        if (!converters_)
            return part.toUtf8();
        // Unpaired surrogates would make the UTF-8 step lossy anyway; Qt turns them into U+FFFD.
        return converters_->encode.convert(part.toUtf8(), "?", 0);
    };
    // Text without surrogates holds no escapes and is encoded in one piece.
    return hasSurrogate(text) ? encodeEscaped(text, plain) : plain(text);
}

QString CodePage::toUnicode(QByteArrayView bytes) const {
    if (!converters_)
        return QString::fromUtf8(bytes);
    // Each byte CP932 cannot decode becomes U+FFFD, written in UTF-8, and is skipped one byte at a
    // time.
    return QString::fromUtf8(converters_->decode.convert(bytes, "\xEF\xBF\xBD", 1));
}

QString CodePage::decodeName(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype at = 0;
    int len = 0;
    // Scans for the first invalid byte; a fully valid name decodes in one call.
    while (at < n && (len = validSequence(p + at, n - at)) > 0)
        at += len;
    if (at == n)
        return QString::fromUtf8(bytes);
    QString out = QString::fromUtf8(bytes.first(at));
    // Goes on sequence by sequence: "A\xFFB" gives 'A', U+DCFF, 'B'.
    while (at < n) {
        len = validSequence(p + at, n - at);
        if (len == 0) {
            out += QChar(static_cast<char16_t>(EscapeBase + p[at]));
            ++at;
        } else {
            out += QString::fromUtf8(bytes.sliced(at, len));
            at += len;
        }
    }
    return out;
}

QByteArray CodePage::encodeName(QStringView name) {
    // Uses the UTF-8 page, so escapes come back as their bytes and everything else as UTF-8.
    return system().fromUnicode(name);
}

QString CodePage::displayName(QStringView name) {
    if (!hasSurrogate(name))
        return name.toString();
    QString out;
    qsizetype start = 0;
    // The "<=" also handles an empty path and the empty part after a trailing "/"; start = end + 1
    // then ends the loop.
    while (start <= name.size()) {
        qsizetype end = name.indexOf(u'/', start);
        if (end < 0)
            end = name.size();
        const QStringView part = name.sliced(start, end - start);
        if (hasSurrogate(part)) {
            const QByteArray bytes = encodeName(part);
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
            QString shown;
            // Only parts holding escapes are turned back into bytes, and those are decoded as page
            // 932 only if looksShiftJis accepts them.
            if (vbmp3::looksShiftJis(p, static_cast<size_t>(bytes.size())))
                shown = cp932().toUnicode(bytes);
            // When the bytes are not taken as Shift-JIS, or decoding left replacements, the part
            // keeps its readable characters and each escape shows as U+FFFD.
            if (shown.isEmpty() || shown.contains(QChar(QChar::ReplacementCharacter))) {
                shown = part.toString();
                for (QChar& c : shown) {
                    if (isEscape(c.unicode()))
                        c = QChar(QChar::ReplacementCharacter);
                }
            }
            out += shown;
        } else {
            out += part;
        }
        // Puts back the separator between parts, not after the last.
        if (end < name.size())
            out += u'/';
        start = end + 1;
    }
    return out;
}
