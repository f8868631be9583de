#pragma once

#include <string>

// The folder the running program was started from, as the system names it; our MP3 library is
// loaded from there and from nowhere else.
std::string programFolder();
