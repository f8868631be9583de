// The window's form, the same for every front end, and its pixels at the usual scales.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "main_window/formlayout.h"
#include "main_window/formtable.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

using form::Id;
using form::Pixels;

namespace doctest {
// Lets doctest print a Pixels as {left, top, width, height}, so a failed comparison shows all four
// numbers.
template <> struct StringMaker<Pixels> {
    static String convert(const Pixels& p) {
        return String("{") + toString(p.left) + ", " + toString(p.top) + ", " + toString(p.width) +
               ", " + toString(p.height) + "}";
    }
};
} // namespace doctest

TEST_CASE("the form scales to the nearest pixel, halves away from zero") {
    // Each row's trailing comment gives the unrounded values its pixels settle, such as 22.5
    // becoming 23 and 61.5 becoming 62: a half always rounds up.
    const struct {
        int dpi;
        Id id;
        Pixels pixels;
    } cases[] = {
        {96, Id::Search, {32, 200, 80, 24}},        {96, Id::Pattern, {352, 16, 41, 19}},
        {120, Id::MachineName, {170, 80, 161, 23}}, // 161.25, 22.5
        {120, Id::FileList, {400, 320, 151, 143}},  // 151.25, 142.5
        {144, Id::Pattern, {528, 24, 62, 29}},      // 61.5, 28.5
        {144, Id::Searching, {24, 24, 62, 26}},     // 61.5, 25.5
        {192, Id::DirList, {48, 144, 210, 208}},    {192, Id::Title, {272, 192, 546, 34}},
    };
    for (const auto& c : cases) {
        // Tags any failure with the dpi and the control's name.
        INFO(c.dpi, " dpi, ", std::string(form::control(c.id).name));
        CHECK(form::layOut(c.dpi).controls[form::index(c.id)] == c.pixels);
    }
    CHECK(form::layOut(96).clientArea == Pixels{128, 126, 341, 264});
    // 157.5 rounds to 158 and 426.25 to 426.
    CHECK(form::layOut(120).clientArea == Pixels{160, 158, 426, 330}); // 157.5, 426.25
    CHECK(form::layOut(144).clientArea == Pixels{192, 189, 512, 396}); // 511.5
}

TEST_CASE("every control at 96, 120, 144 and 192 dpi lies where its twips put it") {
    // Twips are 1440 to the inch. The division is in double, so nothing is cut before lround,
    // which rounds halves away from zero. For example, 1935 twips at 120 dpi gives 161.25, so 161.
    const auto pixels = [](int twips, int dpi) { return int(std::lround(twips * dpi / 1440.0)); };
    for (int dpi : {96, 120, 144, 192}) {
        const form::Layout layout = form::layOut(dpi);
        for (const form::Control& c : form::Controls) {
            INFO(dpi, " dpi, ", std::string(c.name));
            // Checks each control's layout against this separate computation from its twips.
            CHECK(layout.controls[form::index(c.id)] ==
                  Pixels{pixels(c.place.left, dpi), pixels(c.place.top, dpi),
                         pixels(c.place.width, dpi), pixels(c.place.height, dpi)});
        }
    }
}

TEST_CASE("the behaviour reaches each of its texts and controls in one control of the form") {
    using Text = WindowControls::Text;
    for (Text text : {Text::FoundCount, Text::Title, Text::Artist, Text::Comment, Text::MachineName,
                      Text::Pattern, Text::ExitCaption}) {
        int holders = 0;
        // A bool adds as 0 or 1, so this counts the controls that hold the text.
        for (const form::Control& c : form::Controls)
            holders += c.text == text;
        // Exactly one holder, so find has one control to return.
        CHECK(holders == 1);
        REQUIRE(form::find(text));
        CHECK(form::control(*form::find(text)).text == text);
    }

    // Tab moves through the controls in the order the behaviour knows them.
    std::vector<WindowControls::Control> focusable;
    for (const form::Control& c : form::Controls) {
        // Collected in table order, which must match WindowControls::Focusable.
        if (form::takesFocus(c))
            focusable.push_back(c.control);
    }
    CHECK(focusable == std::vector<WindowControls::Control>(std::begin(WindowControls::Focusable),
                                                            std::end(WindowControls::Focusable)));
    // The window's default button must resolve to a Button.
    CHECK(form::control(*form::find(form::TheWindow.defaultButton)).kind == form::Kind::Button);

    for (const form::Control& c : form::Controls) {
        // A control that names another must be a Label, and the control it names must take the
        // focus.
        if (c.names) { // a label names a control the user reaches
            CHECK(c.kind == form::Kind::Label);
            CHECK(form::takesFocus(form::control(*c.names)));
        }
    }
}
