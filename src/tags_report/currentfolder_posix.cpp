/*
 * Gets the current folder from getcwd, which allocates the buffer; free releases it.
 */
#include "currentfolder.h"

#include <climits>
#include <memory>

#include <unistd.h>

std::string currentFolder() {
    const std::unique_ptr<char, decltype(&free)> path(getcwd(nullptr, 0), &free);
    return path ? std::string(path.get()) : std::string();
}
