#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

// A file's name kept where a handler that ends the process at once can read it: plain memory,
// no lock, no allocation.
template <typename Char, size_t Size> class UnfinishedName {
public:
    void hold(std::basic_string_view<Char> name) {
        held_.store(false);
        if (name.size() >= Size)
            return; // the system would refuse the name anyway
        name.copy(name_, name.size());
        name_[name.size()] = Char();
        held_.store(true);
    }
    void forget() { held_.store(false); }
    // The name held, or null. Async-signal-safe.
    const Char* name() const { return held_.load() ? name_ : nullptr; }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> held_{false};
    Char name_[Size] = {};
};
