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
    // Moves the directory list to `path`; false where the folder could not be taken and the
    // window let the walk go on past it.
    bool moveTo(const std::string& path);
    // The subfolders the open folder's listing left out for want of access, where the window
    // takes warnings.
    void warnOfClosedSubfolders();

    SearchWindow& window_;
    TagReader& tagReader_;
};
