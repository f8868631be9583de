/*
 * Places the MP3 library beside the running program: its folder, a separator where missing, then
 * the file name.
 */
#include "vbmp3library.h"

#include "pathseparator.h"
#include "programfolder.h"

Vbmp3Library::Vbmp3Library(std::string path) : library_(std::move(path)) {}

std::string Vbmp3Library::defaultPath() {
    std::string path = programFolder();
    if (!path.ends_with(PathSeparator))
        path += PathSeparator;
    return path + SharedLibrary::mp3LibraryFileName();
}
