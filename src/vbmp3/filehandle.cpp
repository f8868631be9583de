#include "filehandle.h"

#include <cstring>

namespace vbmp3 {

bool FileHandle::open(const NativePath::Char* path, const Prefetched& bytes) {
    close();
    if (bytes.file.size == 0 || bytes.headSize > bytes.file.size ||
        bytes.tailSize > bytes.file.size || (bytes.headSize > 0 && !bytes.head) ||
        (bytes.tailSize > 0 && !bytes.tail))
        return false;
    held_ = bytes;
    stale_ = false;
    size_ = bytes.file.size;
    path_ = path;
    prefetched_ = true;
    return true;
}

namespace {

// Whether the file seen is the one the bytes held were read from.
bool sameFile(const FileHandle::Identity& seen, const FileHandle::Identity& held) {
    return seen.size == held.size &&
           (held.inode == 0 || (seen.device == held.device && seen.inode == held.inode &&
                                seen.modifiedSeconds == held.modifiedSeconds &&
                                seen.modifiedNanoseconds == held.modifiedNanoseconds));
}

} // namespace

bool FileHandle::open(const NativePath::Char* path) {
    close();
    stale_ = false;
    Identity seen;
    handle_ = openRegular(path, seen);
    size_ = seen.size;
    return handle_ != kNoHandle;
}

void FileHandle::close() {
    if (handle_ != kNoHandle)
        closeHandle(handle_);
    handle_ = kNoHandle;
    size_ = 0;
    path_ = nullptr;
    prefetched_ = false;
}

long FileHandle::readAt(uint64_t pos, void* buf, size_t n) const {
    if (prefetched_) {
        if (pos + n <= held_.headSize) {
            std::memcpy(buf, held_.head + pos, n);
            return static_cast<long>(n);
        }
        const uint64_t tailStart = size_ - held_.tailSize;
        if (pos >= tailStart && pos + n <= size_) {
            std::memcpy(buf, held_.tail + (pos - tailStart), n);
            return static_cast<long>(n);
        }
        if (handle_ == kNoHandle) {
            // The file must still be the one whose bytes were handed over.
            Identity seen;
            const Handle handle = path_ ? openRegular(path_, seen) : kNoHandle;
            if (handle != kNoHandle && !sameFile(seen, held_.file)) {
                closeHandle(handle);
                stale_ = true;
                return -1;
            }
            handle_ = handle;
            if (handle_ == kNoHandle)
                return -1;
        }
    }
    return readHandle(handle_, pos, buf, n);
}

} // namespace vbmp3
