#include "userlanguage.h"

#include <windows.h>

Language userLanguage() {
    // The language of the system's own texts, not the code page's or the formats' region.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese
                                                                      : Language::English;
}
