// A new, empty folder under the system's temporary folder, removed with all it holds when the
// object goes.
#pragma once

#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A path as the program's layers name it: the system's bytes on POSIX; on Windows UTF-8, the
// drive's letter small, as the drive selector writes it.
std::string nameOf(const std::filesystem::path& path);
// The path a name of the layers stands for.
std::filesystem::path pathOf(const std::string& name);
// The same for a full path of any length: on Windows in the long-path form, which reaches past
// the system's limit of 260 characters.
std::filesystem::path longPathOf(const std::string& name);
