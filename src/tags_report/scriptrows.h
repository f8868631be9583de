#pragma once

#include "catalogueentry.h"
#include "catalogueformat.h"

#include <string>
#include <string_view>

// The lines of a catalogue for scripts: csv (RFC 4180), tsv (tabs, line breaks and backslashes
// escaped) or JSON Lines, in UTF-8 whatever the names hold (utf8::escapeInvalid).
class ScriptRows {
public:
    explicit ScriptRows(CatalogueFormat format) : format_(format) {}

    // The line of column names, line end included; "" for JSON Lines, whose keys name them.
    std::string header() const;
    // The entry's line, line end included, into `line`.
    void format(const CatalogueEntry& entry, std::string& line) const;

private:
    void appendText(std::string& line, std::string_view text) const;
    void appendNumber(std::string& line, const std::string& number) const;
    const char* lineEnd() const;

    CatalogueFormat format_;
};
