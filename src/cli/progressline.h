#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The columns a text takes in a terminal: East Asian wide characters take two, combining marks
// none. UTF-8.
int terminalColumns(std::string_view text);

// The progress line of a search: files found, files a second and the folder being walked, the
// folder's middle cut so that the line takes fewer than `columns` columns (a line that fills the
// last column wraps in many terminals). UTF-8.
std::string progressLine(int32_t found, double filesPerSecond, std::string_view folder,
                         int columns);
