#pragma once

#include "codepage.h"

#include <memory>
#include <string>
#include <string_view>

// Code page 932 both ways, by the system's own converter.
struct CodePage::Converters {
    Converters();
    ~Converters();
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    // Characters code page 932 cannot hold become "?".
    std::string fromUtf8(std::string_view text);
    // Bytes that are no character become U+FFFD.
    std::string toUtf8(std::string_view bytes);

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};
