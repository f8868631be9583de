#pragma once

#include "codepage.h"

#include <memory>
#include <string>
#include <string_view>

// A code page other than UTF-8 both ways, by the system's own converter.
struct CodePage::Converters {
    explicit Converters(int number);
    ~Converters();
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    // Characters the page cannot hold become "?".
    std::string fromUtf8(std::string_view text);
    // Bytes that are no character become U+FFFD.
    std::string toUtf8(std::string_view bytes);

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};
