#include "codepage.h"

// Windows names are text: its UTF-16 held as UTF-8.

std::string CodePage::fromName(std::string_view name) const {
    return fromText(name);
}

std::string CodePage::displayName(std::string_view name) {
    return std::string(name);
}
