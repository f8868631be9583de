#pragma once

#include "codepage.h"

#include <array>
#include <string>
#include <string_view>

// Where the tag reader shows what it read.
class TagView {
public:
    virtual ~TagView() = default;
    // The file at `path` (UTF-8, as shown) could not be opened: its path takes the machine
    // name's place. `error`: the errno value of the failure, 0 where the file opened but holds
    // no MPEG audio.
    virtual void showOpenFailure(const std::string& path, int error) = 0;
    // The tag texts of the file just read, as the MP3 library gave them in `page`.
    virtual void showTags(const CodePage& page, std::string_view title, std::string_view artist,
                          std::string_view comment) = 0;
};

// The three tag captions (UTF-8): "Title ", "Artist " and "Comment ", each followed by its
// text.
std::array<std::string, 3> tagCaptions(const CodePage& page, std::string_view title,
                                       std::string_view artist, std::string_view comment);
