// The Exit button's caption as the window's state: Exit ends the program, Cancel stops a search.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "lists/dirlist.h"
#include "main_window/exitcommand.h"
#include "search/searchwindow.h"

#include <doctest/doctest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A window with nothing on it but the state a search shares, and the ends it asks for.
class PlainWindow : public SearchWindow {
public:
    std::vector<int> endCodes;

    void endAtOnce(int exitCode) override { endCodes.push_back(exitCode); }
    DirList& folderList() override { throw std::logic_error("no lists"); }
    FileList& fileList() override { throw std::logic_error("no lists"); }
    std::string machineName() const override { return "PC"; }
    std::string driveText() const override { return "c: [/]"; }
    std::string filePattern() const override { return "*.MP3"; }
    void searchBegins() override {}
    void searchEnds() override {}
    void pumpEvents() override {}
    void endPumping() override {}
    void showFoundCount() override {}
    void showMessage(const std::string&) override {}
    void showOpenFailure(const std::string&, int) override {}
    void showTags(const CodePage&, std::string_view, std::string_view, std::string_view) override {}
};

} // namespace

TEST_CASE("Exit ends, Cancel only stops") {
    PlainWindow w;
    ExitCommand exit(w);
    int shown = 0;
    exit.onCaption = [&] { ++shown; };
    CHECK(exit.caption() == ExitCommand::ExitCaption);

    exit.setCaption(ExitCommand::CancelCaption);
    CHECK(shown == 1);
    w.searchFlag = -1;
    exit.click();
    CHECK(w.searchFlag == 0);
    CHECK(exit.caption() == ExitCommand::CancelCaption);
    CHECK(w.endCodes.empty());

    // Only the exact caption ends the program.
    exit.setCaption("終了(&x)");
    exit.click();
    CHECK(w.endCodes.empty());
    exit.setCaption(ExitCommand::ExitCaption);
    exit.click();
    CHECK(w.endCodes == std::vector<int>{0});
}
