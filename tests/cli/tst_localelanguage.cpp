// Which language a POSIX locale asks the console program's messages in.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "cli/localelanguage.h"

#include <doctest/doctest.h>

namespace {

constexpr auto Ja = Language::Japanese;
constexpr auto En = Language::English;

} // namespace

TEST_CASE("the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides") {
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
    } cases[] = {
        // LANG alone: the language's name, whatever territory, codeset or modifier follow.
        {nullptr, nullptr, "ja_JP.UTF-8", Ja},
        {nullptr, nullptr, "ja_JP", Ja},
        {nullptr, nullptr, "ja", Ja},
        {nullptr, nullptr, "ja_JP.eucJP", Ja},
        {nullptr, nullptr, "ja.UTF-8", Ja},
        {nullptr, nullptr, "ja@latin", Ja},
        {nullptr, nullptr, "en_US.UTF-8", En},
        {nullptr, nullptr, "C", En},
        {nullptr, nullptr, "C.UTF-8", En},
        {nullptr, nullptr, "POSIX", En},
        {nullptr, nullptr, "", En},
        {nullptr, nullptr, nullptr, En},
        // Names that only begin like Japanese.
        {nullptr, nullptr, "jv_ID.UTF-8", En},
        {nullptr, nullptr, "jam_JM", En},
        {nullptr, nullptr, "JA_JP", En},
        // LC_ALL over LC_MESSAGES over LANG, either way round.
        {"C", nullptr, "ja_JP.UTF-8", En},
        {"ja_JP.UTF-8", nullptr, "C", Ja},
        {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Ja},
        {"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", En},
        {nullptr, "ja_JP.UTF-8", "C", Ja},
        {nullptr, "POSIX", "ja_JP.UTF-8", En},
        // An empty one counts as unset.
        {"", "", "ja_JP.UTF-8", Ja},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", Ja},
        {"", nullptr, "", En},
    };
    for (const auto& c : cases) {
        CAPTURE(c.lcAll ? c.lcAll : "(unset)");
        CAPTURE(c.lcMessages ? c.lcMessages : "(unset)");
        CAPTURE(c.lang ? c.lang : "(unset)");
        CHECK(languageOfLocale(c.lcAll, c.lcMessages, c.lang) == c.expected);
    }
}
