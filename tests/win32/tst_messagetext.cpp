// A message's text fitted to the Win32 message box, measured at ten units a character.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "main_window/win32/messagetext.h"
#include "tags_report/widename_windows.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int tenEach(std::wstring_view text) {
    return int(text.size()) * 10;
}

// The lines as one text, "|" between them, readable in a failure's report.
std::string shownLines(const std::wstring& text) {
    std::wstring marked = text;
    for (wchar_t& c : marked) {
        if (c == L'\n')
            c = L'|';
    }
    return narrowName(marked);
}

std::vector<std::wstring> lines(const std::wstring& text) {
    std::vector<std::wstring> result;
    size_t start = 0;
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    result.push_back(text.substr(start));
    return result;
}

std::wstring joined(const std::wstring& text) {
    std::wstring all;
    for (const std::wstring& line : lines(text))
        all += line;
    return all;
}

} // namespace

TEST_CASE("lines break between words, else anywhere, and lose nothing") {
    const struct {
        std::wstring text;
        std::string shown;
    } cases[] = {
        {L"short", "short"},
        {L"one two three four", "one two|three four"},
        {L"abcdefghijklmnopqrstuvwxyz", "abcdefghij|klmnopqrst|uvwxyz"},
        {L"first\nsecond line here", "first|second|line here"},
        {L"レポートファイル「MMMMMMMMMMMMMMMM-c.csv」を作れません",
         "レポートファイル「M|MMMMMMMMMM|MMMMM-c.cs|v」を作れません"},
    };
    for (const auto& c : cases)
        CHECK(shownLines(fitMessage(c.text, tenEach, 100)) == c.shown);
}

TEST_CASE("a deep path loses the middle of its folders, never the file's name") {
    std::wstring folders = L"c:\\music";
    for (int i = 0; i < 40; ++i)
        folders += L"\\folder";
    const std::wstring name = L"\\the-file's-own-name.mp3"; // no blank, which a break would take
    const std::wstring message = L"「" + folders + name + L"」: 見つかりません";
    const std::wstring shown = joined(fitMessage(message, tenEach, 200));
    INFO(narrowName(shown));
    const size_t ellipsis = shown.find(L'…');
    REQUIRE(ellipsis != std::wstring::npos);
    CHECK(shown.starts_with(L"「c:\\music\\folder"));
    CHECK(shown.ends_with(L"\\folder" + name + L"」: 見つかりません"));
    // The folders kept take two lines at most.
    CHECK(shown.find(name) - 1 <= 2 * 200 / 10 + 1);

    // Folders that fit two lines, and texts that are not full paths, stay whole.
    for (const std::wstring& kept : {L"「c:\\music\\a\\" + std::wstring(200, L'n') + L".mp3」",
                                     L"「" + std::wstring(300, L'M') + L"-c.csv」"}) {
        CHECK(joined(fitMessage(kept, tenEach, 200)) == kept);
    }
}

// The directory list's names: cut in their middle, so that names sharing their start never look
// the same.
TEST_CASE("a name too long for its row keeps its start and its end") {
    const std::wstring names[] = {L"Program Files", L"Program Files (x86)", L"ProgramData"};
    for (const int room : {40, 100, 120}) {
        CAPTURE(room);
        std::vector<std::wstring> shown;
        for (const std::wstring& name : names) {
            CAPTURE(narrowName(name));
            const std::wstring cut = elideMiddle(name, tenEach, room);
            CHECK(tenEach(cut) <= room);
            if (tenEach(name) <= room) {
                CHECK(cut == name);
            } else {
                // Its own first and last characters around the ellipsis, as many as fit.
                const size_t mark = cut.find(L'…');
                REQUIRE(mark != std::wstring::npos);
                CHECK(name.starts_with(cut.substr(0, mark)));
                CHECK(name.ends_with(cut.substr(mark + 1)));
                CHECK(tenEach(cut) > room - 10);
            }
            CHECK(std::find(shown.begin(), shown.end(), cut) == shown.end());
            shown.push_back(cut);
        }
    }
    CHECK(elideMiddle(L"Program Files (x86)", tenEach, 130) == L"Progra… (x86)");
    // A character of two units is kept whole or left out, never halved.
    const std::wstring notes = L"\xD83C\xDFB5\xD83C\xDFB5\xD83C\xDFB5";
    CHECK(elideMiddle(notes, tenEach, 40) == L"\xD83C\xDFB5…");
    CHECK(elideMiddle(L"ab" + notes, tenEach, 50) == L"ab…\xD83C\xDFB5");
}
