#pragma once

#include <string>
#include <vector>

// The mount points of the volumes that hold real storage: the root file system first, then the
// others in order of mount point. Each becomes a lettered drive of the drive selector.
std::vector<std::string> systemVolumes();
