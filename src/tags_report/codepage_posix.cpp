/*
 * Converts between UTF-8 and a numbered code page on POSIX through iconv, naming the page "CP"
 * followed by its number. Each Converters owns one encoding and one decoding descriptor. Each
 * conversion resets its descriptor's shift state, then replaces every sequence the other side
 * refuses and carries on. The system page here is always UTF-8.
 */
#include "codepageconverters.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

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
    // iconv_open reports failure as (iconv_t)-1, so the destructor closes only a descriptor that
    // actually opened.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; an input sequence the target cannot hold is replaced by `replacement`
    // and skipped by `skip` bytes (0: the length of a UTF-8 sequence).
    std::string convert(std::string_view in, std::string_view replacement, int skip) {
        std::string out;
        // Twice the input plus a little is a first guess. The loop grows the buffer whenever iconv
        // runs out of room or the replacement would not fit, keeping the bytes already written.
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        // A call with all null arguments puts the descriptor back in its initial shift state, so
        // state left over from an earlier conversion does not carry into this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft > 0) {
            // Any result other than -1 means all the input was consumed; -1 is an error, and errno
            // tells which.
            if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG || dstLeft < replacement.size()) {
                const size_t used = static_cast<size_t>(dst - out.data());
                out.resize(out.size() * 2 + 16);
                dst = out.data() + used;
                dstLeft = out.size() - used;
                continue;
            }
            // EILSEQ or EINVAL: one character the other side cannot hold.
            memcpy(dst, replacement.data(), replacement.size());
            dst += replacement.size();
            dstLeft -= replacement.size();
            // With skip 0, the lead byte's UTF-8 length decides how much input one refused
            // character covers (0xE3 gives 3). The min keeps a truncated tail from running past
            // the input.
            const size_t n = std::min(srcLeft, static_cast<size_t>(utf8SequenceLength(*src, skip)));
            src += n;
            srcLeft -= n;
        }
        out.resize(static_cast<size_t>(dst - out.data()));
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

struct CodePage::Converters::Handles {
    explicit Handles(const std::string& page)
        : encode(page.c_str(), "UTF-8"), decode("UTF-8", page.c_str()) {}
    Iconv encode;
    Iconv decode;
};

CodePage CodePage::system() {
    return CodePage(65001);
}

CodePage::Converters::Converters(int number)
    : handles_(std::make_unique<Handles>("CP" + std::to_string(number))) {}

CodePage::Converters::~Converters() = default;

std::string CodePage::Converters::fromUtf8(std::string_view text) {
    return handles_->encode.convert(text, "?", 0);
}

std::string CodePage::Converters::toUtf8(std::string_view bytes) {
    // Decoding skips one byte per refusal, so each byte that is no character becomes exactly one
    // U+FFFD.
    return handles_->decode.convert(bytes, "\xEF\xBF\xBD", 1);
}
