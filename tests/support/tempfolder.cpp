/*
 * Creates a folder with a random name under the system's temporary folder and removes it with all
 * its contents on destruction; nameOf, pathOf and longPathOf convert between paths and the byte
 * strings the layers use, with only Windows differing.
 */
#include "tempfolder.h"

#include <random>
#include <stdexcept>
#include <string>

TempFolder::TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    // A name another process took already is passed over: create_directory makes it or fails.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = base / ("tunerake-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_))
            return;
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are swallowed, since an exception thrown from a destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::string nameOf(const std::filesystem::path& path) {
#if defined(_WIN32)
    const std::u8string text = path.u8string();
    std::string name(text.begin(), text.end());
    // Only an upper-case drive letter is lowered, so "C:\x" becomes "c:\x".
    if (name.size() >= 2 && name[1] == ':' && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
#else
    return path.string();
#endif
}

std::filesystem::path pathOf(const std::string& name) {
#if defined(_WIN32)
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return name;
#endif
}

std::filesystem::path longPathOf(const std::string& name) {
#if defined(_WIN32)
    return L"\\\\?\\" + pathOf(name).wstring();
#else
    return name;
#endif
}
