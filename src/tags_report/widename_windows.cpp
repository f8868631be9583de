#include "widename_windows.h"

#include "utf8.h"

#include <windows.h>

namespace {

// Whether `bytes` starts with the three bytes of a surrogate.
bool isSurrogateSequence(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return bytes.size() >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && p[2] >= 0x80 &&
           p[2] <= 0xBF;
}

void appendUnits(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
        return;
    }
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
}

// The long-path form takes a full path whose parts are not interpreted: no "/", no "..".
std::wstring longPathForm(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\"))
        return path;
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return path;
    std::wstring full(need, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (length == 0 || length >= need)
        return path;
    full.resize(length);
    if (full.starts_with(L"\\\\")) // a network share: \\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Where the plain form stops: a folder's path leaves room for a name of 8.3 characters.
constexpr size_t PlainFormBelow = MAX_PATH - 12;

} // namespace

std::wstring wideName(std::string_view name) {
    std::wstring out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const auto c = static_cast<unsigned char>(name[at]);
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            ++at;
            continue;
        }
        const std::string_view rest = name.substr(at);
        if (isSurrogateSequence(rest)) {
            out += static_cast<wchar_t>(0xD000 | ((rest[1] & 0x3F) << 6) | (rest[2] & 0x3F));
            at += 3;
            continue;
        }
        const int n = utf8::validSequence(rest);
        if (n == 0) {
            out += L'\xFFFD';
            ++at;
            continue;
        }
        appendUnits(out, utf8::decode(rest.substr(0, static_cast<size_t>(n))));
        at += static_cast<size_t>(n);
    }
    return out;
}

std::string narrowName(std::wstring_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size(); ++at) {
        const char32_t unit = static_cast<char16_t>(name[at]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && at + 1 < name.size() && name[at + 1] >= 0xDC00 && name[at + 1] <= 0xDFFF) {
            const char32_t low = static_cast<char16_t>(name[++at]);
            utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            utf8::append(out, unit); // a lone surrogate too, as three bytes
        }
    }
    return out;
}

std::wstring systemPath(std::string_view path) {
    return systemPath(wideName(path));
}

std::wstring systemPath(std::wstring path) {
    return path.size() < PlainFormBelow ? path : longPathForm(path);
}
