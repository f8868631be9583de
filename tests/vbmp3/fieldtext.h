// The text of a fixed field of the MP3 library's records.
#pragma once

#include <cstring>
#include <string>

// Up to the field's first NUL; everything after that must be zero.
inline std::string fieldText(const char* field, size_t size) {
    size_t n = strnlen(field, size);
    for (size_t i = n; i < size; ++i)
        if (field[i] != 0)
            return "<garbage after the text>";
    return std::string(field, n);
}

template <size_t N> std::string text(const char (&field)[N]) {
    return fieldText(field, N);
}
