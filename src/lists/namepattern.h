#pragma once

#include <string>
#include <string_view>

// A file-name pattern such as "*.MP3": "*" stands for any run of characters, "?" for one;
// letter case is ignored.
class NamePattern {
public:
    // `pattern`: UTF-8.
    explicit NamePattern(const std::string& pattern = std::string());
    const std::string& text() const { return text_; }
    // `name`: as the system names it.
    bool matches(std::string_view name) const;

private:
    bool matchesUnits(const std::u16string& name) const;

    std::string text_;
    std::u16string folded_;
    bool suffixOnly_;   // one leading "*", then plain characters
    std::string ascii_; // the plain characters of such a pattern, where they are ASCII
};
