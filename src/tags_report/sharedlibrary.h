#pragma once

#include <string>

// A shared library loaded by absolute path, its routines looked up by name. Once loaded it stays
// until the process ends, whatever becomes of this binding: a reader let go in a request may
// still be inside it, and returns into its code.
class SharedLibrary {
public:
    // The file name of our MP3 library on this platform.
    static std::string mp3LibraryFileName();

    explicit SharedLibrary(std::string absolutePath) : path_(std::move(absolutePath)) {}
    // Gives back this binding's reference, which unloads nothing.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    const std::string& path() const { return path_; }
    bool isLoaded() const { return handle_ != nullptr; }
    // Loads the library unless loaded; throws RunError 48 when it cannot be loaded.
    void load();
    // The address of routine `name`; throws RunError 453 when the library has none.
    void* routine(const char* name);

private:
    std::string path_;
    void* handle_ = nullptr;
};
