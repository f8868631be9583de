/*
 * Keeps folder descriptors in a most-recently-used cache keyed by path, and opens each new folder
 * or file relative to the nearest cached folder above it, without exceeding a count of open
 * descriptors. `folder` and `file` both go through `opened`, which takes a place (lock-free in
 * `tryTake`, or in `reserve` under `mutex_` by evicting an idle folder or waiting), calls
 * `FileAccess`, and gives the place back if the open fails. A `Descriptor`'s destructor calls
 * `close`, which gives its place back and wakes one waiter. `halt` empties the cache and wakes
 * every waiter.
 */
#include "descriptorbudget.h"

#include "fileaccess.h"
#include "tags_report/pathseparator.h"

#include <algorithm>

std::shared_ptr<DescriptorBudget::Descriptor>
DescriptorBudget::folder(const std::string& path, BlockWatch& watch, bool reader) {
    std::shared_ptr<Descriptor> base;
    size_t rest = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto hit = find(path))
            return hit;
        // `rest` is where the relative name starts. With '/' as separator: path "/a/b/c" with only
        // "/a" cached tries "/a/b", then finds "/a", so rest is 3 and "b/c" is opened from "/a".
        base = nearestAbove(path, rest);
    }
    Refusal refusal = Refusal::None;
    // The first attempt may not wait, because `base` may still be held.
    int fd = opened([&] { return access_.openFolder(base ? base->fd() : -1, path.c_str() + rest); },
                    watch, reader, false, refusal);
    if (fd < 0 && refusal == Refusal::Full && reader) {
        // A reader whose attempt was refused for lack of room asks again by the whole path and may
        // then wait. The walk gets null instead.
        base.reset(); // waits holding nothing
        fd = opened([&] { return access_.openFolder(-1, path.c_str()); }, watch, reader, true,
                    refusal);
    }
    if (fd < 0)
        return nullptr;
    auto folder = std::make_shared<Descriptor>(fd, *this);
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up again, because the lock was released during the open. The descriptor made here is
    // then dropped, closing it and giving its place back.
    if (auto hit = find(path))
        return hit; // another reader was quicker; this one closes
    // Once halted, nothing is cached, so the caller's reference is the last one.
    if (!halted_) {
        lru_.emplace_front(path, folder);
        // The key is a view of the string stored in the list node. List nodes never move, so the
        // view stays valid until `evictIdle` or `halt` erases the node.
        index_[lru_.front().first] = lru_.begin();
    }
    return folder;
}

std::shared_ptr<DescriptorBudget::Descriptor> DescriptorBudget::nearest(const std::string& path,
                                                                        size_t& rest) {
    std::lock_guard<std::mutex> lock(mutex_);
    return nearestAbove(path, rest);
}

std::optional<DescriptorBudget::Descriptor> DescriptorBudget::file(const Descriptor* base,
                                                                   const char* path,
                                                                   BlockWatch& watch, bool reader,
                                                                   Refusal& refusal) {
    const int fd = opened([&] { return access_.openFile(base ? base->fd() : -1, path); }, watch,
                          reader, reader && !base, refusal);
    if (fd < 0)
        return std::nullopt;
    return std::optional<Descriptor>(std::in_place, fd, *this);
}

void DescriptorBudget::halt() {
    // The cache is swapped out so that its descriptors close after the lock is released. Their
    // `giveBack` may need `mutex_`.
    decltype(lru_) dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        halted_ = true;
        index_.clear();
        dropped.swap(lru_);
        freed_.notify_all();
    }
}

std::shared_ptr<DescriptorBudget::Descriptor>
DescriptorBudget::nearestAbove(const std::string& path, size_t& rest) {
    // `cut > 0` stops before the empty prefix, so a bare leading separator is never looked up.
    for (size_t cut = path.rfind(PathSeparator); cut != std::string::npos && cut > 0;
         cut = path.rfind(PathSeparator, cut - 1)) {
        if (auto base = find(std::string_view(path).substr(0, cut))) {
            rest = cut + 1;
            return base;
        }
    }
    return nullptr;
}

template <typename Open>
int DescriptorBudget::opened(Open open, BlockWatch& watch, bool reader, bool mayWait,
                             Refusal& refusal) {
    // Readers leave one place for the walk, but never have fewer than one. A budget of 16 allows
    // readers 15, and a budget of 1 allows them 1.
    if (!reserve(reader ? std::max(budget_ - 1, 1) : budget_, mayWait)) {
        refusal = halted_ ? Refusal::Halted : Refusal::Full;
        return -1;
    }
    watch.begin();
    const int fd = open();
    watch.end();
    refusal = fd < 0 ? Refusal::Failed : Refusal::None;
    if (fd < 0)
        giveBack();
    return fd;
}

bool DescriptorBudget::tryTake(int limit) {
    // On failure, `compare_exchange_weak` reloads `n`, so the loop ends once another thread fills
    // the last place.
    for (int n = open_; n < limit;) {
        if (open_.compare_exchange_weak(n, n + 1)) {
            // Raises `peak_` to the new count unless a higher count is already recorded.
            for (int peak = peak_; peak < n + 1 && !peak_.compare_exchange_weak(peak, n + 1);)
                ;
            return true;
        }
    }
    return false;
}

// A place in the budget, made by closing an idle folder if need be; false when none is to be
// had without a wait the caller may not make, or once halted.
bool DescriptorBudget::reserve(int limit, bool mayWait) {
    if (halted_)
        return false;
    if (tryTake(limit))
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted before the last look, so that a place given back meanwhile wakes it.
    ++waiting_;
    bool took = false;
    bool waited = false;
    while (!halted_ && !(took = tryTake(limit))) {
        if (std::shared_ptr<Descriptor> idle = evictIdle()) {
            // The lock is released before the close, because `giveBack` locks `mutex_` while
            // `waiting_` counts this thread.
            lock.unlock();
            idle.reset(); // closes, and gives its place back
            lock.lock();
        } else if (!mayWait) {
            break;
        } else {
            waited = true;
            // Woken by `giveBack` or `halt`; a spurious wake only loops and tries again.
            freed_.wait(lock);
        }
    }
    --waiting_;
    // Counts calls that waited at least once, not the number of wakes.
    waits_ += waited;
    return took;
}

void DescriptorBudget::giveBack() {
    --open_;
    if (waiting_ > 0) {
        // The lock is taken around the notify so that a waiter between its last `tryTake` and its
        // wait still receives it.
        std::lock_guard<std::mutex> lock(mutex_);
        freed_.notify_one();
    }
}

void DescriptorBudget::close(int fd) {
    access_.close(fd);
    giveBack();
}

// The least recently used folder held only here, taken out of the cache.
std::shared_ptr<DescriptorBudget::Descriptor> DescriptorBudget::evictIdle() {
    // Scans from the back, the least recently used end.
    for (auto it = lru_.end(); it != lru_.begin();) {
        --it;
        // A use count of one means only the cache holds the folder, so closing it takes nothing
        // from any thread.
        if (it->second.use_count() == 1) {
            std::shared_ptr<Descriptor> idle = std::move(it->second);
            index_.erase(it->first);
            lru_.erase(it);
            return idle;
        }
    }
    return nullptr;
}

std::shared_ptr<DescriptorBudget::Descriptor> DescriptorBudget::find(std::string_view path) {
    const auto it = index_.find(path);
    if (it == index_.end())
        return nullptr;
    // `splice` moves the node to the front without invalidating iterators, so `index_` stays
    // valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second;
}
