#pragma once

#include <string>
#include <string_view>

// What a character is when letter case is ignored: Unicode's simple case folding.
char32_t caseFolded(char32_t c);

// A name as the lists compare it: UTF-16 units, each byte that is no UTF-8 standing alone as
// U+DC80 plus the byte. The lists' order and patterns work on these units, so that names sort
// and match as they always did whatever bytes they hold.
std::u16string nameUnits(std::string_view name);
// The same units with letter case folded; a character past U+FFFF is folded whole.
std::u16string foldedUnits(std::string_view name);
