#pragma once

#include <string>
#include <vector>

// The mount points of the volumes that hold real storage: the root file system first, then the
// others in order of mount point. Each becomes a lettered drive of the drive selector.
// On Windows the drive letters' roots ("c:\"), in the order of their letters.
std::vector<std::string> systemVolumes();

// The drive selector's texts for `roots`, in their order, fewer where letters run out: on
// Linux the letters c to z in that order, a colon and the mount point ("c: [/]"); on Windows
// the drive's own letter, a colon and its volume's label or its network share's name, where
// there is one ("c: [System]", "z: [\\server\share]", "d:"); a network share's root that no
// letter stands for has the share's name in the letter's place ("share: [\\server\share]").
std::vector<std::string> driveTexts(const std::vector<std::string>& roots);
