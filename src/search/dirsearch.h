#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TagReader;
class TunerakeMain;

// The folder walk: subfolders from the last to the first, each with its whole subtree, then
// the folder's own files. It moves the window's directory list and reads what the lists show.
class DirSearch {
public:
    DirSearch(TunerakeMain& window, TagReader& tagReader);

    // Returns TunerakeMain::STOPPED or TunerakeMain::NORMAL.
    int16_t search(const QString& dirPath, const QString& parentPath);

    // Lets pending window events run once; tests watch the folders entered through it.
    std::function<void()> pump;

private:
    void readFiles();

    TunerakeMain& window_;
    TagReader& tagReader_;
};
