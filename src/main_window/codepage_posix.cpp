#include "codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

class Iconv {
public:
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
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = static_cast<size_t>(in.size());
        char* dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft > 0) {
            if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
                break;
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
        return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    iconv_t cd_;
};

} // namespace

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
    if (!converters_)
        return text.toUtf8();
    // Unpaired surrogates would make the UTF-8 step lossy anyway; Qt turns them into U+FFFD.
    return converters_->encode.convert(text.toUtf8(), "?", 0);
}

QString CodePage::toUnicode(QByteArrayView bytes) const {
    if (!converters_)
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(converters_->decode.convert(bytes, "\xEF\xBF\xBD", 1));
}
