#pragma once

#include <string>
#include <string_view>

// `text` as one field of a comma-separated line, by RFC 4180 but quoted only where it must be:
// a plain field stays byte for byte as it was. `prefix` and `suffix` belong to the field, inside
// any quotes. Working on the encoded bytes is safe in UTF-8 and in code page 932 alike: neither
// uses these four ASCII bytes inside a character.
void appendCsvField(std::string& line, std::string_view text, std::string_view prefix = {},
                    std::string_view suffix = {});
