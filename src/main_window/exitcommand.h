#pragma once

#include <functional>
#include <string>
#include <string_view>

class SearchWindow;

// The Exit button, which reads Cancel while a search runs. Its caption is the window's state:
// a click ends the program only while the caption is Exit to the letter, and otherwise stops
// the search.
class ExitCommand {
public:
    static constexpr std::string_view ExitCaption = "終了(&X)";
    static constexpr std::string_view CancelCaption = "ｷｬﾝｾﾙ";

    explicit ExitCommand(SearchWindow& window) : window_(window) {}

    const std::string& caption() const { return caption_; }
    void setCaption(std::string_view caption);
    void click();

    // The caption changed: the screen follows.
    std::function<void()> onCaption;

private:
    SearchWindow& window_;
    std::string caption_{ExitCaption};
};
