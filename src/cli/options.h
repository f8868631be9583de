#pragma once

#include "tags_report/catalogueformat.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the console program was asked to do.
struct Options {
    // The catalogue's bytes: what the window writes, or UTF-8, which holds every name and tag.
    enum class Encoding { System, Utf8, Utf8WithMark };

    std::string folder;
    std::string machine = "Default";
    // None: "<machine>-<drive>.csv" in the current folder, as the window names it; "-": standard
    // output.
    std::optional<std::string> output;
    Encoding encoding = Encoding::System;
    // The window's catalogue, or one for scripts (always UTF-8).
    CatalogueFormat format = CatalogueFormat::Classic;
    bool quiet = false;
    bool help = false;
    bool version = false;

    bool toStandardOutput() const { return output && *output == "-"; }
};

// A command line that asks for nothing the program can do; the message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `arguments` without the program's name, in UTF-8 (on POSIX the system's own bytes). Throws
// UsageError.
Options parseOptions(const std::vector<std::string>& arguments);

// The help text, in the messages' language.
std::string usageText();
