// Conversions between code page 932 and UTF-8, by the system's own tables.
#pragma once

#include <cstddef>
#include <string>

namespace vbmp3 {

class Cp932 {
public:
    Cp932() = default;
    ~Cp932();
    Cp932(const Cp932&) = delete;
    Cp932& operator=(const Cp932&) = delete;

    // Replaces out with the UTF-8 of n CP932 bytes (NUL bytes kept); false when they are not
    // CP932.
    bool toUtf8(const char* p, size_t n, std::string& out);
    // Writes the CP932 bytes of the one UTF-8 character at p (n bytes) into out; 0 when CP932
    // cannot hold it or it takes more than cap bytes.
    size_t fromUtf8(const char* p, size_t n, char* out, size_t cap);

private:
    // Converters the system opens on first use and keeps, where it has any.
    void* toUtf8State_ = nullptr;
    void* fromUtf8State_ = nullptr;
};

} // namespace vbmp3
