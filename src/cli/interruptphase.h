#pragma once

#include <atomic>

// Whether an interrupt may end the program at once: until the catalogue is opened nothing can be
// lost. The two sides race (a signal handler or the console's handler thread, and the search
// about to open the catalogue), and exactly one of them wins. Lock-free, as a handler needs.
class InterruptPhase {
public:
    // From the handler: true where the process is to end now; the catalogue is never opened then.
    bool claimEnd() {
        int expected = BeforeCatalogue;
        return phase_.compare_exchange_strong(expected, Ending);
    }
    // Before the catalogue is opened: false where an interrupt is ending the process.
    bool claimCatalogue() {
        int expected = BeforeCatalogue;
        return phase_.compare_exchange_strong(expected, CatalogueOpen);
    }

private:
    enum Phase { BeforeCatalogue, Ending, CatalogueOpen };
    std::atomic<int> phase_{BeforeCatalogue};
    static_assert(std::atomic<int>::is_always_lock_free);
};
