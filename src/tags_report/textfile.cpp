#include "textfile.h"

#include "pathseparator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>

namespace {

// Enough of the name to tell whose leftover a replacement is, short enough that the
// replacement's name is never too long where the name itself is not.
constexpr size_t KeptNameBytes = 64;

uint32_t randomNumber() {
    try {
        return std::random_device()();
    } catch (...) {
        // No source of randomness: the clock still tells two runs of one process apart, and a
        // name taken all the same is passed over.
        return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

} // namespace

TextFile::~TextFile() {
    discard();
}

std::string TextFile::temporaryNameFor(const std::string& name) {
    const auto separator = std::find_if(name.rbegin(), name.rend(), isPathSeparator).base();
    const std::string folder(name.begin(), separator);
    std::string bare(separator, name.end());
    if (bare.size() > KeptNameBytes) {
        // Cut at a character's start: a name must stay valid UTF-8 to reach the system.
        size_t cut = KeptNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(bare[cut]) & 0xC0) == 0x80)
            --cut;
        bare.resize(cut);
    }
    char tag[40];
    std::snprintf(tag, sizeof tag, ".%lu.%08x.tmp", processId(), unsigned(randomNumber()));
    return folder + '.' + bare + tag;
}

int TextFile::createReplacement(const std::string& name) {
    discard();
    int permissions = -1;
    if (const int err = checkReplaced(name, permissions); err != 0)
        return err;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryNameFor(name);
        // Held before it exists: an interrupt never finds a replacement it does not know of.
        holdUnfinished(temporary);
        const int err = createNew(temporary, permissions);
        if (err == EEXIST)
            continue;
        if (err != 0) {
            forgetUnfinished();
            return err;
        }
        temporary_ = temporary;
        target_ = name;
        start_ = 0;
        return 0;
    }
    forgetUnfinished();
    return EEXIST;
}

int TextFile::close() {
    if (fd_ < 0)
        return 0;
    const int fd = std::exchange(fd_, -1);
    if (!temporary_.empty()) {
        pending_ = fd;
        return 0;
    }
    return closeDescriptor(fd, false);
}

int TextFile::replace() {
    close();
    if (temporary_.empty())
        return 0;
    // Renamed before its bytes reach the disc, the file could come back empty after a power
    // cut, and the previous one gone with it.
    int err = closeDescriptor(std::exchange(pending_, -1), true);
    if (err == 0)
        err = renameOver(temporary_, target_);
    if (err != 0)
        removeName(temporary_);
    forgetUnfinished();
    temporary_.clear();
    return err;
}

void TextFile::discard() {
    close();
    if (temporary_.empty())
        return;
    closeDescriptor(std::exchange(pending_, -1), false);
    removeName(temporary_);
    forgetUnfinished();
    temporary_.clear();
}
