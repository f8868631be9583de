#pragma once

#include <functional>
#include <string>
#include <string_view>

// How wide a text shows: pixels in a window, columns in a terminal.
using TextWidth = std::function<int(std::wstring_view)>;

// `text` on one line of `maxWidth`, measured by `width`: whole where it fits, else as much of its
// start and its end as fit around "…", so that texts that differ at the end still look different
// ("Program…(x86)" beside "Program Files").
std::wstring elideMiddle(std::wstring_view text, const TextWidth& width, int maxWidth);
