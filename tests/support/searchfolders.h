// A tree to search and a folder for the report, side by side in a new temporary folder; the
// report's folder is the current folder while the object lives.
#pragma once

#include "tempfolder.h"

#include <filesystem>
#include <string>

class SearchFolders {
public:
    SearchFolders();
    ~SearchFolders();
    SearchFolders(const SearchFolders&) = delete;
    SearchFolders& operator=(const SearchFolders&) = delete;

    std::string tree;
    std::string work;
    // The temporary folder that holds both.
    const std::filesystem::path& base() const { return base_.path(); }

private:
    TempFolder base_;
    std::filesystem::path before_;
};
