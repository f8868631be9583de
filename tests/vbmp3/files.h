// Files written into a temporary folder of the test's own.
#pragma once

#include "mp3builder.h"
#include "tempfolder.h"

#include <filesystem>
#include <string>

struct Files {
    TempFolder dir;
    int count = 0;

    std::string write(const std::string& bytes) {
        std::filesystem::path path = dir.path() / "f";
        path += std::to_string(++count) + ".mp3";
        mp3::writeFile(path, bytes);
        return path.string();
    }
};
