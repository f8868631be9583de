#pragma once

#include <cstdint>
#include <functional>
#include <string>

class SearchWindow;
class TagReader;

// The folder walk: subfolders from the last to the first, each with its whole subtree, then
// the folder's own files. It moves the window's directory list and reads what the lists show.
class DirSearch {
public:
    DirSearch(SearchWindow& window, TagReader& tagReader);

    // Returns SearchWindow::STOPPED or SearchWindow::NORMAL. A full list shows its message
    // and stops the search; every other error goes to the caller, the lists where it arose.
    int16_t search(const std::string& dirPath, const std::string& parentPath);

    // Lets pending window events run once; tests watch the folders entered through it.
    std::function<void()> pump;

private:
    void readFiles();

    SearchWindow& window_;
    TagReader& tagReader_;
};
