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

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Where the parts of a full path start, after "x:\" or "\\server\share\"; 0 for any other
// path.
size_t partsStart(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
        ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z')))
        return 3;
    if (path.size() < 3 || path[0] != L'\\' || path[1] != L'\\' || isSeparator(path[2]) ||
        path[2] == L'?' || path[2] == L'.')
        return 0;
    const size_t share = path.find(L'\\', 2);
    if (share == std::wstring::npos || share + 1 >= path.size() || isSeparator(path[share + 1]))
        return 0;
    const size_t parts = path.find(L'\\', share + 1);
    return parts == std::wstring::npos ? path.size() : parts + 1;
}

// Whether `path` is full and every part of it a name as listed: no "/", no empty part, no "."
// or "..". Such a path is handed over as it stands, whatever its parts end with.
bool isListedForm(const std::wstring& path) {
    const size_t start = partsStart(path);
    if (start == 0)
        return false;
    for (size_t at = start; at < path.size();) {
        size_t end = at;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::wstring_view part(path.data() + at, end - at);
        if (end < path.size() && path[end] != L'\\')
            return false;
        if (part.empty() ? end < path.size() : part == L"." || part == L"..")
            return false;
        at = end + 1;
    }
    return true;
}

// The long-path form of a full path in the listed form: the system takes its parts as they
// are, where the plain form drops a trailing dot or blank and takes "con.mp3" for a device.
std::wstring longForm(const std::wstring& full) {
    if (full.starts_with(L"\\\\")) // a network share: \\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace

std::wstring fullPathName(const std::wstring& path) {
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return {};
    std::wstring full(need, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (length == 0 || length >= need)
        return {};
    full.resize(length);
    return full;
}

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
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
        return path;
    if (isListedForm(path))
        return longForm(path);
    const std::wstring full = fullPathName(path);
    return isListedForm(full) ? longForm(full) : path;
}
