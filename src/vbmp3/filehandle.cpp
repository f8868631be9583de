/*
 * Wraps a platform file handle: open resets the state, takes the handle and facts from openRegular
 * and caches the size; reads go through readHandle at explicit offsets.
 */
#include "filehandle.h"

namespace vbmp3 {

bool FileHandle::open(const NativePath::Char* path) {
    // Closing first keeps a reopen from leaving the previous handle open.
    close();
    error_ = 0;
    facts_ = Facts{};
    handle_ = openRegular(path, facts_, error_);
    size_ = handle_ == kNoHandle ? 0 : static_cast<uint64_t>(facts_.size);
    return handle_ != kNoHandle;
}

void FileHandle::close() {
    if (handle_ != kNoHandle)
        closeHandle(handle_);
    handle_ = kNoHandle;
    size_ = 0;
}

long FileHandle::readAt(uint64_t pos, void* buf, size_t n) const {
    return readHandle(handle_, pos, buf, n, error_);
}

} // namespace vbmp3
