/*
 * Builds the three lists around one shared cache and links directories to drives and files.
 */
#include "browsinglists.h"

BrowsingLists::BrowsingLists(const std::vector<std::string>& driveRoots)
    : folders(std::make_shared<FolderCache>()), drives(driveRoots), dirs(folders), files(folders) {
    dirs.setVolumeRoots(drives.roots());
    dirs.setFollower(&files);
}
