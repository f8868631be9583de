#include "messagelanguage.h"

#include <atomic>

namespace {

// Japanese unless a front end says otherwise: the window never does.
std::atomic<Language> chosen{Language::Japanese};

} // namespace

Language messageLanguage() {
    return chosen.load(std::memory_order_relaxed);
}

void setMessageLanguage(Language language) {
    chosen.store(language, std::memory_order_relaxed);
}
