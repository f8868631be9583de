#pragma once

#include "main_window/elidemiddle.h"

#include <string>
#include <string_view>

// A message's text as a box of `lineWidth` can show it, measured by `width`: broken into lines
// between words where there are any, else anywhere (a path has no blank to break at); a quoted
// full path whose folders are longer than two lines loses their middle, the file's own name
// staying whole.
std::wstring fitMessage(std::wstring_view text, const TextWidth& width, int lineWidth);
