#pragma once

#include <string>

// The process's current folder, as the system names it; empty when it cannot be had.
std::string currentFolder();
