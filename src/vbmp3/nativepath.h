// The name of the file to open as the system takes it: bytes on POSIX, UTF-16 on Windows.
#pragma once

#include "textcodec.h"

#include <string>

namespace vbmp3 {

class NativePath {
public:
#if defined(_WIN32)
    using Char = wchar_t;
#else
    using Char = char;
#endif

    // A name in the caller's 8-bit code page: on POSIX the names are UTF-8, so a CP932 caller's
    // name is converted; on Windows it is the ANSI code page's, whatever `page` the fields take.
    void assign(const char* path, CodePage page, TextCodec& codec);
#if defined(_WIN32)
    // A UTF-16 name; one in the long-path form ("\\?\") is taken as given, any other past the
    // system's path limit is given that form.
    void assign(const wchar_t* path);
#endif
    const Char* c_str() const {
        return text_.c_str();
    }

private:
    // Kept from name to name to reuse its buffer.
    std::basic_string<Char> text_;
};

} // namespace vbmp3
