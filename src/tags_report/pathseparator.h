#pragma once

// The character between the parts of a path as the system writes it, and whether a character
// parts a path where the system reads one (Windows also takes "/").
#if defined(_WIN32)
inline constexpr char PathSeparator = '\\';
constexpr bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}
#else
inline constexpr char PathSeparator = '/';
constexpr bool isPathSeparator(char c) {
    return c == '/';
}
#endif
