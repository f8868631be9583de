/*
 * Gives a test its tree and work folders inside one new temporary folder.
 */
#include "searchfolders.h"

namespace fs = std::filesystem;

SearchFolders::SearchFolders() : before_(fs::current_path()) {
    tree = (base_.path() / "tree").string();
    work = (base_.path() / "work").string();
    fs::create_directories(tree);
    fs::create_directories(work);
    fs::current_path(work);
}

SearchFolders::~SearchFolders() {
    // Runs before base_ removes the folder, so the process has left it first.
    fs::current_path(before_);
}
