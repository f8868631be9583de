/*
 * Keeps one buffer that holds file bytes [start_, start_ + len_). get and span serve from it when
 * covers says the bytes are there. Otherwise they call load, which refills the buffer from pos and
 * reuses any overlap.
 */
#include "filewindow.h"

#include "filehandle.h"

#include <algorithm>
#include <cstring>

namespace vbmp3 {

void FileWindow::reset(const FileHandle* file) {
    file_ = file;
    fileSize_ = file ? file->size() : 0;
    start_ = 0;
    len_ = 0;
}

bool FileWindow::load(uint64_t pos, size_t n) {
    // bytes already held from pos on are kept, so a window slid forward reads only what is new
    size_t kept = 0;
    // Example: start_ 0, len_ 100 and pos 60 give kept 40; those bytes move to the front and only
    // bytes from 100 on are read.
    if (pos >= start_ && pos - start_ < len_)
        kept = len_ - static_cast<size_t>(pos - start_);
    len_ = 0;
    if (!file_ || pos >= fileSize_) {
        start_ = pos;
        return false;
    }
    n = static_cast<size_t>(std::min<uint64_t>(n, fileSize_ - pos));
    if (buf_.size() < n)
        buf_.resize(n);
    kept = std::min(kept, n);
    if (kept > 0 && pos != start_)
        std::memmove(buf_.data(), buf_.data() + (pos - start_), kept);
    start_ = pos;
    long got = file_->readAt(pos + kept, buf_.data() + kept, n - kept);
    if (got < 0)
        return false;
    len_ = kept + static_cast<size_t>(got);
    // After a short read, len_ bytes are still usable but the call returns false.
    return len_ == n;
}

const uint8_t* FileWindow::get(uint64_t pos, size_t n) {
    // Written as n > fileSize_ - pos so that pos + n cannot overflow.
    if (pos > fileSize_ || n > fileSize_ - pos)
        return nullptr;
    if (!covers(pos, n)) {
        if (!load(pos, std::max(n, chunk_)) || !covers(pos, n))
            return nullptr;
    }
    return buf_.data() + (pos - start_);
}

const uint8_t* FileWindow::span(uint64_t pos, size_t& avail) {
    avail = 0;
    if (pos >= fileSize_)
        return nullptr;
    if (!covers(pos, 1)) {
        load(pos, chunk_);
        if (!covers(pos, 1))
            return nullptr;
    }
    avail = len_ - static_cast<size_t>(pos - start_);
    return buf_.data() + (pos - start_);
}

} // namespace vbmp3
