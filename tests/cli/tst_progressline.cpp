// The progress line on a terminal: columns counted as terminals draw them, and a line that
// never reaches the terminal's last column, however narrow.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "cli/progressline.h"
#include "tags_report/messagelanguage.h"

#include <doctest/doctest.h>

#include <string>
#include <string_view>

TEST_CASE("columns as a terminal draws them") {
    const struct {
        std::string_view text;
        int columns;
    } cases[] = {
        {"", 0},
        {"abc /x", 6},
        {"日本語", 6},
        {"ひらがな・カタカナー", 20},
        {"ﾊﾝｶｸｶﾅ", 6},      // half-width katakana: one each
        {"ＡＢ（）", 8},    // full-width forms
        {"「歌」　〜", 10}, // CJK punctuation, the ideographic space
        {"𠮷野家", 6},      // outside the basic plane
        {"한글", 4},
        {"ガ", 2},               // precomposed
        {"カ\u3099キ\u309A", 4}, // decomposed, as names copied from some systems arrive
        {"Mo\u0308torhead", 9},  // a combining diaeresis
        {"e\u0301\u0327", 1},    // two marks on one letter
        {"…", 1},
        {"🎵", 2},
        {"✨⭐☕✅", 8}, // emoji drawn as pictures, in the older blocks too
        {"🚀🪕", 4},
        {"︙﹏", 4},      // vertical and small forms
        {"𛀁", 2},         // the kana supplement
        {"A\xFF\x42", 3}, // a byte that is not UTF-8 still takes a column
    };
    for (const auto& c : cases) {
        CAPTURE(c.text);
        CHECK(terminalColumns(c.text) == c.columns);
    }
}

TEST_CASE("the whole line where it fits") {
    CHECK(progressLine(0, 0, "/m", 80) == "0 個発見  0 個/秒  /m");
    CHECK(progressLine(1234, 56.5, "/音楽/歌", 80) == "1234 個発見  57 個/秒  /音楽/歌");
    // 20 + 9 = 29 columns: all but the last column of 30.
    CHECK(progressLine(12, 3.4, "/a/日本語", 30) == "12 個発見  3 個/秒  /a/日本語");
    CHECK(progressLine(12, 3.4, "/a/日本語", 29) == "12 個発見  3 個/秒  /a/…本語");
}

TEST_CASE("in English, the same line in English words") {
    setMessageLanguage(Language::English);
    CHECK(progressLine(1234, 56.5, "/音楽/歌", 80) == "1234 found  57/s  /音楽/歌");
    CHECK(progressLine(12, 3.4, "/a/日本語", 18) == "12 found  3/s  /…");
    CHECK(progressLine(12, 3.4, "/a/日本語", 14) == "12 found  3/s");
    setMessageLanguage(Language::Japanese);
}

TEST_CASE("a terminal too narrow for the counts shows whole parts of them") {
    const struct {
        int columns;
        std::string_view line;
    } cases[] = {
        {22, "12 個発見  3 個/秒  /"},
        {21, "12 個発見  3 個/秒  "},
        {20, "12 個発見  3 個/秒"},
        {19, "12 個発見  3 個/秒"},
        {18, "12 個発見"},
        {10, "12 個発見"},
        {9, ""},
        {1, ""},
        {0, ""},
    };
    for (const auto& c : cases) {
        CAPTURE(c.columns);
        CHECK(progressLine(12, 3.4, "/", c.columns) == c.line);
    }
}

TEST_CASE("the line takes fewer columns than the terminal has") {
    const std::string_view folders[] = {
        "/srv/music/archive/the-collected-recordings-of-everyone/disc-01/bonus-tracks",
        "/var/音楽/歌謡曲のフォルダー/とても長い名前のアルバム　第二集",
        "/home/ann/Mo\u0308torhead/カ\u3099イド/e\u0301te\u0301 2024 𠮷野家の歌",
        "/x/ﾊﾝｶｸ ｶﾀｶﾅ ﾉ ﾌｫﾙﾀﾞｰ/ＦＵＬＬ　ＷＩＤＴＨ/한국어 폴더/最後",
        "/",
    };
    for (const std::string_view folder : folders) {
        for (int columns = 1; columns <= 160; ++columns) {
            CAPTURE(folder);
            CAPTURE(columns);
            const std::string line = progressLine(987654, 1234.4, folder, columns);
            CAPTURE(line);
            CHECK(terminalColumns(line) < columns);
        }
    }
}

TEST_CASE("a long folder loses its middle, never its end") {
    const std::string head = "987654 個発見  1234 個/秒  ";
    const std::string_view folder = "/var/音楽/歌謡曲のフォルダー/とても長い名前のアルバム　第二集";
    const int whole = terminalColumns(head) + terminalColumns(folder);
    for (int columns = terminalColumns(head) + 12; columns <= whole + 1; ++columns) {
        CAPTURE(columns);
        const std::string line = progressLine(987654, 1234.4, folder, columns);
        CAPTURE(line);
        REQUIRE(line.starts_with(head + "/var"));
        CHECK(line.ends_with("第二集"));
        // All but the last column: nothing more would have fit.
        CHECK(terminalColumns(line) >= columns - 2);
        CHECK((line.find("…") != std::string::npos) == (columns <= whole));
    }
}
