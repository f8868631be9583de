/*
 * Picks Japanese or English from the first set locale variable, by its language part alone.
 */
#include "localelanguage.h"

#include <string_view>

Language languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    std::string_view locale;
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    // "ja_JP.UTF-8" cuts to "ja"; with none set the locale stays empty, giving English.
    return language == "ja" ? Language::Japanese : Language::English;
}
