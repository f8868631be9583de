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
    std::filesystem::remove_all(path_, ignored);
}
