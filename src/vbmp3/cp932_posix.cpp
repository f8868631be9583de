#include "cp932.h"

#include <cerrno>
#include <iconv.h>
#include <new>

namespace vbmp3 {

namespace {

// An iconv descriptor opened once and kept in *state; null when the system has none.
iconv_t converter(void*& state, const char* to, const char* from) {
    if (!state) {
        iconv_t cd = iconv_open(to, from);
        // Short of memory, Shift-JIS would be read as ISO-8859-1: a wrong text, not a miss.
        if (cd == reinterpret_cast<iconv_t>(-1) && errno == ENOMEM)
            throw std::bad_alloc();
        state = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
    }
    if (state)
        iconv(static_cast<iconv_t>(state), nullptr, nullptr, nullptr, nullptr);
    return static_cast<iconv_t>(state);
}

} // namespace

Cp932::~Cp932() {
    if (toUtf8State_)
        iconv_close(static_cast<iconv_t>(toUtf8State_));
    if (fromUtf8State_)
        iconv_close(static_cast<iconv_t>(fromUtf8State_));
}

bool Cp932::toUtf8(const char* p, size_t n, std::string& out) {
    iconv_t cd = converter(toUtf8State_, "UTF-8", "CP932");
    if (!cd)
        return false;
    out.resize(n * 3 + 4);
    char* in = const_cast<char*>(p);
    size_t inLeft = n;
    char* dst = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
        out.clear();
        return false;
    }
    out.resize(out.size() - outLeft);
    return true;
}

size_t Cp932::fromUtf8(const char* p, size_t n, char* out, size_t cap) {
    iconv_t cd = converter(fromUtf8State_, "CP932", "UTF-8");
    if (!cd)
        return 0;
    char* in = const_cast<char*>(p);
    size_t inLeft = n;
    char* dst = out;
    size_t outLeft = cap;
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return 0;
    return cap - outLeft;
}

} // namespace vbmp3
