/*
 * Appends one CSV field with its prefix and suffix. Quotes are added only when the text holds a
 * comma, a quote, CR or LF, and in that case each quote inside the text is doubled.
 */
#include "csvfield.h"

void appendCsvField(std::string& line, std::string_view text, std::string_view prefix,
                    std::string_view suffix) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += prefix;
        line += text;
        line += suffix;
        return;
    }
    line += '"';
    line += prefix;
    for (const char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += suffix;
    line += '"';
}
