// The code page: names shown readably whatever bytes they hold, and texts and names in code
// page 932; on Windows the ANSI code page and the names' UTF-16.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "tags_report/codepage.h"
#if defined(_WIN32)
#include "tags_report/widename_windows.h"
#endif

#include <doctest/doctest.h>

#include <string>

#if !defined(_WIN32)
TEST_CASE("displayName") {
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"ascii", "Track 01.mp3", "Track 01.mp3"},
        {"utf-8", "ノラク.mp3", "ノラク.mp3"},
        {"latin-1", "Mot\xf6rhead.mp3", "Mot\uFFFDrhead.mp3"},
        {"shift-jis", "\x83\x41\x83\x6a\x83\x81", "アニメ"},
        {"half-width kana", "\xb1\xc6\xd2", "ｱﾆﾒ"},
        // Bytes UTF-8 forbids: a lone continuation, an overlong slash, an encoded surrogate.
        {"invalid utf-8", "a\x80/\xc0\xaf\xed\xb2\x80", "a\uFFFD/\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut-off lead", "abc\x83", "abc\uFFFD"},
        {"parts apart", "/m/\x83\x41\x83\x6a/Caf\xe9/ノ", "/m/アニ/Caf\uFFFD/ノ"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(CodePage::displayName(c.bytes) == c.shown);
        // The system's page takes a name as the bytes it is.
        CHECK(CodePage::system().fromName(c.bytes) == c.bytes);
    }
}
#endif

TEST_CASE("cp932") {
    const CodePage page = CodePage::cp932();
    CHECK(page.number() == 932);
    CHECK(page.fromText("ノラク ｱ") == "\x83\x6d\x83\x89\x83\x4e \xb1");
    CHECK(page.fromText("Motörhead") == "Mot?rhead");
    CHECK(page.toText("\x83\x6d\x83\x89\x83\x4e") == "ノラク");
    CHECK(page.toText("abc\x83") == "abc\uFFFD");
#if defined(_WIN32)
    // Windows' table gives 0x80 a character of its own; a name is text, and a byte that is no
    // UTF-8 in it no character the page holds.
    CHECK(page.toText("a\x80z") == "a\u0080z");
    CHECK(page.fromName("c:\\曲\\Caf\xe9") == "c:\\\x8b\xc8\\Caf?");
#else
    CHECK(page.toText("a\x80z") == "a\uFFFDz");
    // A name's UTF-8 is converted; bytes that are no UTF-8 stay as they are.
    CHECK(page.fromName("/曲/Caf\xe9") == "/\x8b\xc8/Caf\xe9");
#endif
    CHECK(CodePage::system().toText("a\xffz") == "a\uFFFDz");
}

// Japanese text as its writers hold it: kana decomposed (names from macOS) and the JIS twins of
// the page's own characters (Mac and iTunes-era taggers) are what their reader means, not "?";
// a character the page really lacks is "?", never a likeness.
TEST_CASE("code page 932 holds what Japanese text means") {
    struct Case {
        std::string label;
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"wave dash", "曲\u301C", "\x8b\xc8\x81\x60"},
        {"the page's own tilde", "\uFF5E", "\x81\x60"},
        {"minus, em dash, double vertical line", "\u2212\u2014\u2016", "\x81\x7c\x81\x5c\x81\x61"},
        {"cent, pound, not", "\u00A2\u00A3\u00AC", "\x81\x91\x81\x92\x81\xca"},
        {"voiced katakana", "\u30AB\u3099\u30C8\u3099", "\x83\x4b\x83\x68"},
        {"semi-voiced katakana", "\u30CF\u309A\u30DB\u309A", "\x83\x70\x83\x7c"},
        {"hiragana", "\u304B\u3099\u3075\u309A", "\x82\xaa\x82\xd5"},
        {"vu and the iteration mark", "\u30A6\u3099\u309D\u3099", "\x83\x94\x81\x55"},
        {"spacing marks after a kana", "\u30AB\u309B\u30CF\u309C", "\x83\x4b\x83\x70"},
        {"a spacing mark no kana takes", "\u30A2\u309B", "\x83\x41\x81\x4a"},
        {"a combining mark no kana takes", "\u30A2\u3099", "\x83\x41?"},
        {"a mark with nothing before it", "\u3099\u30AB", "?\x83\x4a"},
        {"Latin outside the page, no likeness", "Pok\u00E9mon \u00C9", "Pok?mon ?"},
    };
#if defined(_WIN32)
    const std::string notUtf8 = "?"; // a name is text there, and such a byte no character of it
#else
    const std::string notUtf8 = "\xff"; // the byte it is
#endif
    const CodePage page = CodePage::cp932();
    for (const Case& c : cases) {
        CAPTURE(c.label);
        CHECK(page.fromText(c.text) == c.bytes);
        // A name's parts that are text go the same way.
        CHECK(page.fromName(c.text + "\xff" + c.text) == c.bytes + notUtf8 + c.bytes);
    }
}

#if defined(_WIN32)
TEST_CASE("the ANSI code page") {
    // The tests run as on a Japanese system.
    const CodePage page = CodePage::system();
    REQUIRE(page.number() == 932);
    struct Case {
        const char* label;
        std::wstring name;
        std::string bytes;
    };
    const Case cases[] = {
        {"Japanese", L"\u66F2 \uFF71.mp3", "\x8b\xc8 \xb1.mp3"},
        {"Latin, no likeness", L"Mot\u00F6rhead", "Mot?rhead"},
        {"Korean", L"\uB178\uB798.mp3", "??.mp3"},
        {"a lone surrogate", L"a\xDC80z", "a?z"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.label);
        const std::string name = narrowName(c.name);
        CHECK(page.fromName(name) == c.bytes);
        // Shown as it is: the front end gives the system back the same units.
        CHECK(CodePage::displayName(name) == name);
    }
}

TEST_CASE("names between UTF-8 and UTF-16") {
    struct Case {
        const char* label;
        std::wstring wide;
        std::string narrow;
    };
    const Case cases[] = {
        {"ascii", L"a.mp3", "a.mp3"},
        {"Japanese", L"\u66F2", "\xE6\x9B\xB2"},
        {"a surrogate pair", L"\xD83C\xDFB5", "\xF0\x9F\x8E\xB5"},
        {"a lone high surrogate", L"a\xD800", "a\xED\xA0\x80"},
        {"a lone low surrogate", L"\xDFFFz", "\xED\xBF\xBFz"},
        {"a low before a high", L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.label);
        CHECK(narrowName(c.wide) == c.narrow);
        CHECK((wideName(c.narrow) == c.wide));
    }
    // Bytes that are no such sequence are no name the system gave: each stands for U+FFFD.
    CHECK((wideName("a\x80\xC0z") == L"a\uFFFD\uFFFDz"));
}

// Every path goes in the long-path form; one made of listed names keeps them as they are, any
// other is made full and clean first, as the plain form would.
TEST_CASE("the long-path form") {
    const std::string x(130, 'x');
    struct Case {
        const char* label;
        std::string path;
        std::wstring system;
    };
    const std::wstring longX = wideName(x);
    const Case cases[] = {
        {"within the limit", "c:\\a\\曲.mp3", L"\\\\?\\c:\\a\\\u66F2.mp3"},
        {"a drive's root", "c:\\", L"\\\\?\\c:\\"},
        {"a drive's path", "c:\\" + x + "\\" + x, L"\\\\?\\c:\\" + longX + L"\\" + longX},
        {"a trailing dot and blank kept", "c:\\ドット.\\空白 \\a.mp3",
         L"\\\\?\\c:\\\u30C9\u30C3\u30C8.\\\u7A7A\u767D \\a.mp3"},
        {"a device's name kept", "c:\\m\\con.mp3", L"\\\\?\\c:\\m\\con.mp3"},
        {"slashes made plain", "c:/" + x + "/" + x, L"\\\\?\\c:\\" + longX + L"\\" + longX},
        {"parts taken away", "c:\\a\\.\\b\\..\\c", L"\\\\?\\c:\\a\\c"},
        {"a network share", "\\\\server\\share\\" + x + "\\a.",
         L"\\\\?\\UNC\\server\\share\\" + longX + L"\\a."},
        {"the long-path form as given", "\\\\?\\c:\\a.\\", L"\\\\?\\c:\\a.\\"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.label);
        CHECK((systemPath(c.path) == c.system));
    }
    // A relative name is taken from the current folder.
    const std::wstring relative = systemPath("a.csv");
    CHECK(relative.starts_with(L"\\\\?\\"));
    CHECK(relative.ends_with(L"\\a.csv"));
}
#endif
