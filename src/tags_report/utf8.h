#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// The length of the valid UTF-8 sequence at the start of `bytes` (strict: no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0.
int validSequence(std::string_view bytes);

// The code point of a sequence validSequence accepted.
char32_t decode(std::string_view sequence);

// `c` in UTF-8, appended to `out`.
void append(std::string& out, char32_t c);

// Whether all of `bytes` is valid UTF-8.
bool isValid(std::string_view bytes);

// `bytes` with each byte that is no UTF-8 replaced by U+FFFD.
std::string replaceInvalid(std::string_view bytes);

// `bytes` as valid UTF-8 by a rule a reader can undo: each byte that is no UTF-8 becomes
// "\xHH" (two upper-case hex digits), and so does a backslash that would read as such an escape
// ("\x41" becomes "\x5Cx41"). Undone by turning every "\xHH" back into its byte.
std::string escapeInvalid(std::string_view bytes);

// The length of the first character of `text`: one byte where it is no valid sequence.
size_t firstCharacterLength(std::string_view text);

} // namespace utf8
