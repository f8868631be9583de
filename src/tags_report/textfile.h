#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A file written line by line straight to the operating system: nothing is buffered in the
// process, so whatever the system accepted survives a crash. Errors come back as errno values.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // What create() returns for a name that is there but no regular file (a FIFO, a device).
    static constexpr int NotRegularFile = -1;
    // What create() returns where another program holds the file open and shares no writes.
    static constexpr int InUse = -2;

    // Creates `name` (UTF-8, as the report names it), or empties an existing regular file of that
    // name, for writing from its start. A symbolic link (a reparse point on Windows) is not
    // followed (ELOOP), and nothing else that is not a regular file is opened for good or waited
    // for (NotRegularFile). Returns 0, NotRegularFile, InUse or the errno of the failure; an
    // open file is closed first.
    int create(const std::string& name);
    // Writes a new file beside `name` (in its folder, under a name of its own) that takes
    // `name`'s place only at replace(): until then, and for good if replace() never comes, what
    // stood there stays as it was. `name` is checked and refused as create() refuses it, and is
    // not touched. On POSIX the new file keeps the permission bits of the file it replaces; on
    // Windows, and where there is none, it gets a new file's. Returns as create() does.
    int createReplacement(const std::string& name);
    // Writes to the process's standard output, whatever it is: the caller chose it. Returns 0
    // or the errno of the failure; closing leaves standard output open. A file there keeps what
    // it held (appended to, or written after what stands before the position).
    int openStandardOutput();
    // Writes all of `bytes` in one go; returns 0 or the errno of the failure. What a failed
    // write got through is cut off again, down to where it began: the file holds whole writes
    // only, and never loses a byte written before it was opened or by anyone else.
    int write(std::string_view bytes);
    // Whether the last failed write left part of its bytes behind: a pipe or a terminal cannot
    // take them back, nor a file whose end is no longer where they ended.
    bool tornWriteLeft() const { return tornWriteLeft_; }
    // Returns 0 or the errno of a late failure; the file is closed either way. A replacement
    // waits for replace() or discard().
    int close();
    // Puts a replacement in its name's place, once every byte is on the disc; nothing for any
    // other file. Returns 0 or the errno of the failure, the replacement then removed.
    int replace();
    // Removes a replacement that was not put in place; what stood under its name stays. The
    // destructor and the next create do it too.
    void discard();
    // For a handler that ends the process at once: removes the replacement being written, if
    // any. Async-signal-safe.
    static void removeUnfinished();

    bool isOpen() const { return fd_ >= 0; }

    // Where a failed write that got `written` bytes through is cut back to, or -1 where it
    // must not be: the bytes end at `position`, the file is `size` long, and this file's own
    // bytes begin at `start` (-1: a pipe or a device, nothing to cut).
    static int64_t cutPoint(int64_t start, int64_t position, int64_t size, int64_t written) {
        const int64_t from = position - written;
        return start >= 0 && from >= start && position == size ? from : -1;
    }

private:
    bool cutBack(int64_t written);
    // A name for a replacement of `name`, in its folder, that no other run takes: hidden where
    // dots hide, and told apart by the process and a random number.
    static std::string temporaryNameFor(const std::string& name);
    static unsigned long processId();
    // What createReplacement asks of the system: checks `name` as create() does, without
    // touching it, and gives the permissions a replacement takes (-1: a new file's).
    static int checkReplaced(const std::string& name, int& permissions);
    // Makes `name` anew into fd_; EEXIST where it is taken.
    int createNew(const std::string& name, int permissions);
    // Closes a descriptor; with `sync`, once what was written is on the disc. Returns 0 or the
    // errno of the first failure.
    static int closeDescriptor(int fd, bool sync);
    static int renameOver(const std::string& from, const std::string& to);
    static void removeName(const std::string& name);
    // The name removeUnfinished() removes; forgotten once it is gone or in place.
    static void holdUnfinished(const std::string& name);
    static void forgetUnfinished();

    int fd_ = -1;      // a C runtime descriptor on Windows too, over the file's handle
    int pending_ = -1; // a closed replacement's descriptor, kept for its sync at replace()
    std::string target_;
    std::string temporary_; // the replacement's own name while it waits for replace()
    int64_t start_ = 0;     // where this file's own bytes begin; -1 where it has no position
    bool tornWriteLeft_ = false;
};
