#pragma once

#include "exitcommand.h"
#include "windowcontrols.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The window's form, the same for every front end: where the window and each control sit, in
// twips (1/1440 inch; 15 make a pixel at 96 dpi), what they show and how the keyboard and a
// screen reader reach them. The front ends build their controls from it and nothing else.
namespace form {

struct Twips {
    int left, top, width, height;
};

struct Rgb {
    int red, green, blue;
};

struct Font {
    std::string_view face; // UTF-8
    int points;
    bool bold;
    int charset; // 128: Japanese, Shift-JIS
};

struct Window {
    std::string_view name;
    std::string_view caption;
    Twips clientArea; // left and top on the screen
    Rgb background;   // with black text on it, so that every theme reads
    Rgb buttonBackground;
    Font font; // every control shows it
    WindowControls::Control defaultButton;
};

inline constexpr Window TheWindow{
    .name = "TunerakeMain",
    .caption = "Tunerake ver 0.01    by ノラク",
    .clientArea = {1920, 1890, 5115, 3960},
    .background = {192, 192, 192},
    .buttonBackground = {192, 192, 192},
    .font = {"ＭＳ Ｐゴシック", 9, true, 128},
    .defaultButton = WindowControls::Control::Search,
};

// The controls, in tab order.
enum class Id {
    Search,
    Exit,
    FoundCount,
    FileList,
    Pattern,
    DriveList,
    DirList,
    Searching,
    Title,
    Artist,
    Comment,
    MachineName,
    MachineCaption,
};

enum class Kind { Label, TextBox, Button, DriveList, DirList, FileList };

struct Control {
    Id id;
    std::string_view name; // as the window names it
    Kind kind;
    Twips place;
    std::string_view caption = {}; // UTF-8; in a button's, "&" marks the access key
    // Where neither the control's own caption nor a label names it for a screen reader.
    std::string_view accessibleName = {};
    bool shown;
    // How the behaviour addresses the control, where it does.
    WindowControls::Control control = WindowControls::Control::Other;
    std::optional<WindowControls::Text> text = std::nullopt;
    // A label's: the control it names for a screen reader.
    std::optional<Id> names = std::nullopt;
};

using Behaviour = WindowControls;

inline constexpr std::array<Control, 13> Controls{{
    {.id = Id::Search,
     .name = "cmdSearch",
     .kind = Kind::Button,
     .place = {480, 3000, 1200, 360},
     .caption = "検索(&S)",
     .shown = true,
     .control = Behaviour::Control::Search},
    {.id = Id::Exit,
     .name = "cmdExit",
     .kind = Kind::Button,
     .place = {480, 3480, 1200, 360},
     .caption = ExitCommand::ExitCaption,
     .shown = true,
     .control = Behaviour::Control::Exit,
     .text = Behaviour::Text::ExitCaption},
    {.id = Id::FoundCount,
     .name = "Label1",
     .kind = Kind::Label,
     .place = {960, 240, 1455, 255},
     .caption = "0 個発見",
     .shown = true,
     .text = Behaviour::Text::FoundCount},
    {.id = Id::FileList,
     .name = "filList",
     .kind = Kind::FileList,
     .place = {4800, 3840, 1815, 1710},
     .accessibleName = "検索するファイルの一覧",
     .shown = false},
    {.id = Id::Pattern,
     .name = "txtSearchSpec",
     .kind = Kind::TextBox,
     .place = {5280, 240, 615, 285},
     .caption = "*.MP3",
     .accessibleName = "検索するファイルのパターン",
     .shown = false,
     .text = Behaviour::Text::Pattern},
    {.id = Id::DriveList,
     .name = "drvList",
     .kind = Kind::DriveList,
     .place = {360, 600, 1575, 300},
     .accessibleName = "ドライブ",
     .shown = true,
     .control = Behaviour::Control::DriveList},
    {.id = Id::DirList,
     .name = "dirList",
     .kind = Kind::DirList,
     .place = {360, 1080, 1575, 1560},
     .accessibleName = "フォルダー",
     .shown = true,
     .control = Behaviour::Control::DirList},
    {.id = Id::Searching,
     .name = "Label2(0)",
     .kind = Kind::Label,
     .place = {240, 240, 615, 255},
     .caption = "検索中",
     .shown = true},
    {.id = Id::Title,
     .name = "TagDat(0)",
     .kind = Kind::Label,
     .place = {2040, 1440, 4095, 255},
     .caption = "Title",
     .shown = true,
     .text = Behaviour::Text::Title},
    {.id = Id::Artist,
     .name = "TagDat(1)",
     .kind = Kind::Label,
     .place = {2040, 1920, 4095, 255},
     .caption = "Artist",
     .shown = true,
     .text = Behaviour::Text::Artist},
    {.id = Id::Comment,
     .name = "TagDat(2)",
     .kind = Kind::Label,
     .place = {2040, 2400, 4095, 255},
     .caption = "comment",
     .shown = true,
     .text = Behaviour::Text::Comment},
    {.id = Id::MachineName,
     .name = "Text1",
     .kind = Kind::TextBox,
     .place = {2040, 960, 1935, 270},
     .caption = "Default",
     .shown = true,
     .control = Behaviour::Control::MachineName,
     .text = Behaviour::Text::MachineName},
    {.id = Id::MachineCaption,
     .name = "Label3",
     .kind = Kind::Label,
     .place = {2040, 720, 1215, 255},
     .caption = "YourMachine",
     .shown = true,
     .names = Id::MachineName},
}};

constexpr std::size_t index(Id id) {
    return std::size_t(id);
}

constexpr const Control& control(Id id) {
    return Controls[index(id)];
}

// Labels and hidden controls take no focus.
constexpr bool takesFocus(const Control& c) {
    return c.shown && c.kind != Kind::Label;
}

// The control the behaviour addresses as `which`, or none.
constexpr std::optional<Id> find(WindowControls::Control which) {
    for (const Control& c : Controls) {
        if (which != Behaviour::Control::Other && c.control == which)
            return c.id;
    }
    return std::nullopt;
}

constexpr std::optional<Id> find(WindowControls::Text which) {
    for (const Control& c : Controls) {
        if (c.text == which)
            return c.id;
    }
    return std::nullopt;
}

// A front end keeps its controls by the ids' order.
constexpr bool inIdOrder() {
    for (std::size_t i = 0; i < Controls.size(); ++i) {
        if (index(Controls[i].id) != i)
            return false;
    }
    return true;
}
static_assert(inIdOrder());

} // namespace form
