/*
 * Hands languageOfLocale LC_ALL, LC_MESSAGES and LANG, each null when unset.
 */
#include "userlanguage.h"

#include "localelanguage.h"

#include <cstdlib>

Language userLanguage() {
    return languageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}
