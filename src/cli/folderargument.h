#pragma once

#include <string>

// The folder named on the command line, full and spelled as the disc spells it (on Linux with
// links resolved, as realpath resolves them; on Windows as GetFullPathNameW reads it, "\\?\",
// "\\.\" and network shares taken), so that its rows carry the paths the window's rows carry.
// Throws RunError where it cannot be found or could name no folder. One file per platform.
std::string fullFolderPath(const std::string& folder);
