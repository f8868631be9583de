#pragma once

#include "blockwatch.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class FileAccess;

// The read-ahead's descriptors, within a budget. Folders stay open for their files and
// subfolders, the most recently used first, so that a name is looked up from a folder near it;
// a new descriptor closes the least recently used folder nobody is using when the budget is
// spent, or waits for one.
//
// Invariants:
// - At most `budget` descriptors are open at once (`open_`), files and folders alike.
// - A thread never waits for a place while it holds a descriptor: it lets go of the folder it
//   would open from and asks again by the whole path. A folder only the cache holds can always
//   be closed. So every place is held by a thread that is not waiting, and waits end, however
//   many threads share however small a budget.
// - Readers take at most budget - 1 places: the last is the walk's, which needs one at a time,
//   so the walk gets a place at once and never waits on descriptors a reader stuck in the
//   storage holds.
// - Once halted, nobody waits and every open is refused; what the cache held is closed.
// A place is taken and given back without the lock while the budget has room: every file
// takes one. `mutex_` guards the cache (`lru_`, `index_`) and the waits.
class DescriptorBudget {
public:
    DescriptorBudget(int budget, FileAccess& access) : budget_(budget), access_(access) {}
    DescriptorBudget(const DescriptorBudget&) = delete;
    DescriptorBudget& operator=(const DescriptorBudget&) = delete;

    // An open descriptor, closed and given back with the last reference.
    class Descriptor {
    public:
        Descriptor(int fd, DescriptorBudget& owner) : fd_(fd), owner_(owner) {}
        ~Descriptor() { reset(); }
        Descriptor(Descriptor&& other) noexcept
            : fd_(std::exchange(other.fd_, -1)), owner_(other.owner_) {}
        Descriptor& operator=(Descriptor&& other) noexcept {
            reset();
            fd_ = std::exchange(other.fd_, -1);
            return *this;
        }
        int fd() const { return fd_; }

    private:
        void reset() {
            if (fd_ >= 0)
                owner_.close(std::exchange(fd_, -1));
        }
        int fd_;
        DescriptorBudget& owner_;
    };

    // The folder at `path`, opened from the nearest folder held; null when it cannot be.
    // `reader`: a reader's thread, which may wait; else the walk's, which never does.
    std::shared_ptr<Descriptor> folder(const std::string& path, BlockWatch& watch, bool reader);
    // Why an open gave no descriptor.
    enum class Refusal { None, Full, Halted, Failed };
    // The folder held nearest above `path`, from which the path goes on at `rest`: a folder
    // that is no longer held is not opened again for its files, only looked up on their way.
    std::shared_ptr<Descriptor> nearest(const std::string& path, size_t& rest);
    // A file for reading at `path`, relative to `base` when there is one. Never waits while
    // `base` is given: Full then tells the caller to let go of it and ask again without.
    std::optional<Descriptor> file(const Descriptor* base, const char* path, BlockWatch& watch,
                                   bool reader, Refusal& refusal);
    // Refuses every open from now on, wakes whoever waits, closes the folders nobody uses.
    void halt();

    int open() const { return open_; }
    int peak() const { return peak_; }
    // Times a thread waited for a place; threads waiting now.
    long waits() const { return waits_; }
    int waiting() const { return waiting_; }

private:
    std::shared_ptr<Descriptor> nearestAbove(const std::string& path, size_t& rest);
    // Opens through `open` within the budget: the descriptor, or -1 with its place given back.
    template <typename Open>
    int opened(Open open, BlockWatch& watch, bool reader, bool mayWait, Refusal& refusal);
    bool tryTake(int limit);
    bool reserve(int limit, bool mayWait);
    void giveBack();
    void close(int fd);
    std::shared_ptr<Descriptor> evictIdle();
    std::shared_ptr<Descriptor> find(std::string_view path);

    const int budget_;
    FileAccess& access_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::list<std::pair<std::string, std::shared_ptr<Descriptor>>> lru_;
    // Keyed by views of the paths in lru_, looked up by parts of paths.
    std::unordered_map<std::string_view, decltype(lru_)::iterator> index_;
    std::atomic<int> open_{0};
    std::atomic<int> peak_{0};
    std::atomic<int> waiting_{0}; // threads waiting for a place
    std::atomic<long> waits_{0};
    std::atomic<bool> halted_{false};
};
