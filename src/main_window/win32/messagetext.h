#pragma once

#include <functional>
#include <string>
#include <string_view>

using TextWidth = std::function<int(std::wstring_view)>;

// `text` on one line of `maxWidth`, measured by `width`: whole where it fits, else as much of its
// start and its end as fit around "…", so that texts that differ at the end still look different
// ("Program…(x86)" beside "Program Files").
std::wstring elideMiddle(std::wstring_view text, const TextWidth& width, int maxWidth);

// A message's text as a box of `lineWidth` can show it, measured by `width`: broken into lines
// between words where there are any, else anywhere (a path has no blank to break at); a quoted
// full path whose folders are longer than two lines loses their middle, the file's own name
// staying whole.
std::wstring fitMessage(std::wstring_view text, const TextWidth& width, int lineWidth);
