// The code page: names shown readably whatever bytes they hold, and texts and names in code
// page 932.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "tags_report/codepage.h"

#include <doctest/doctest.h>

#include <string>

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

TEST_CASE("cp932") {
    const CodePage page = CodePage::cp932();
    CHECK(page.number() == 932);
    CHECK(page.fromText("ノラク ｱ") == "\x83\x6d\x83\x89\x83\x4e \xb1");
    CHECK(page.fromText("Motörhead") == "Mot?rhead");
    CHECK(page.toText("\x83\x6d\x83\x89\x83\x4e") == "ノラク");
    CHECK(page.toText("a\x80z") == "a\uFFFDz");
    // A name's UTF-8 is converted; bytes that are no UTF-8 stay as they are.
    CHECK(page.fromName("/曲/Caf\xe9") == "/\x8b\xc8/Caf\xe9");
    CHECK(CodePage::system().toText("a\xffz") == "a\uFFFDz");
}
