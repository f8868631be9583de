#pragma once

#include <cstddef>

// The walk's order within one folder, written here alone for the walk, the read-ahead and the
// tests: the subfolders from the last in the list's order to the first, each with its whole
// subtree, then the folder's own files in the list's order.

// The list index of the subfolder the walk enters while `left` subfolders, this one among them,
// remain to be entered.
constexpr std::ptrdiff_t subfolderIndex(std::ptrdiff_t left) {
    return left - 1;
}

// How many subfolders of `count` the walk enters before the one at list index `index`.
constexpr std::ptrdiff_t entriesBefore(std::ptrdiff_t index, std::ptrdiff_t count) {
    return count - 1 - index;
}

static_assert(entriesBefore(subfolderIndex(3), 3) == 0 && entriesBefore(subfolderIndex(1), 3) == 2);
