#pragma once

#include "dirlist.h"
#include "drivelist.h"
#include "filelist.h"
#include "folderlisting.h"

#include <memory>
#include <string>
#include <vector>

// The three lists a search walks with, joined as the window joins them: one cache of listings
// for the directory and file lists, the file list moving with the directory list, the folders
// above the open one shown up to its drive's root.
struct BrowsingLists {
    // `driveRoots`: the drives' roots, drive c first (systemVolumes()).
    explicit BrowsingLists(const std::vector<std::string>& driveRoots);
    BrowsingLists(const BrowsingLists&) = delete; // the directory list points at the file list
    BrowsingLists& operator=(const BrowsingLists&) = delete;

    std::shared_ptr<FolderCache> folders;
    DriveList drives;
    DirList dirs;
    FileList files;
};
