#include "consolesearch.h"

#include "console.h"
#include "folderargument.h"
#include "main_window/formtable.h"
#include "progressline.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/runerror.h"

namespace {

// A catalogue for scripts is UTF-8 whatever the system's code page.
CodePage pageOf(const Options& options) {
    const bool system =
        options.encoding == Options::Encoding::System && options.format == CatalogueFormat::Classic;
    return system ? CodePage::system() : CodePage::utf8();
}

bool forScripts(const Options& options) {
    return options.format != CatalogueFormat::Classic;
}

// A progress line rewritten among the rows of a catalogue shown on the terminal would garble
// both.
bool showsProgress(const Options& options) {
    const bool rowsOnTerminal = options.toStandardOutput() && console::outputIsTerminal();
    return !options.quiet && console::errorIsTerminal() && !rowsOnTerminal;
}

Report::Destination destinationOf(const Options& options) {
    Report::Destination destination;
    destination.standardOutput = options.toStandardOutput();
    if (options.output && !destination.standardOutput)
        destination.path = *options.output;
    // A run that stops short leaves the last good catalogue; a stream keeps today's rows.
    destination.replaceWhole = !destination.standardOutput;
    destination.byteOrderMark = options.encoding == Options::Encoding::Utf8WithMark;
    destination.format = options.format;
    return destination;
}

// "1 file", "2 files".
std::string counted(int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

ConsoleSearch::ConsoleSearch(const Options& options, const std::vector<std::string>& driveRoots)
    : options_(options), lists_(driveRoots), search_(*this, pageOf(options)),
      progress_(showsProgress(options)) {
    search_.report().setDestination(destinationOf(options));
}

ConsoleSearch::~ConsoleSearch() = default;

std::string ConsoleSearch::filePattern() const {
    return std::string(form::Controls[form::index(form::Id::Pattern)].caption);
}

int ConsoleSearch::run() {
    try {
        lists_.files.setPattern(filePattern());
        lists_.dirs.setPath(fullFolderPath(options_.folder));
        lists_.drives.setDrive(lists_.dirs.path());
    } catch (const RunError& e) {
        say(e.message());
        return UsageFailed;
    }
    if (console::interrupted())
        return Interrupted;
    // Before the catalogue's file exists: from here on an interrupt stops the search, which
    // then removes the file, instead of ending the process where it stands.
    console::catalogueOpens();
    search_.click();
    // A catalogue refused before its first byte is the command line's fault; one that could
    // not be written (a full disc, a reader gone) is the search's.
    if (!began_)
        return search_.report().wasOpened() ? SearchFailed : UsageFailed;
    // Decided once: an interrupt after the catalogue was kept changes neither.
    // A catalogue for scripts that went without what its warnings named is kept: it holds all
    // the rest.
    int status = failed_ ? SearchFailed : console::interrupted() ? Interrupted : Complete;
    if (status == Complete)
        status = keepCatalogue();
    if (status == Complete && incomplete_)
        status = Incomplete;
    if (!options_.quiet) {
        say(localized(std::to_string(foundCount) + " 個のファイルを見つけ、" +
                          std::to_string(search_.report().rows()) + " 行を書きました: ",
                      "found " + counted(foundCount, "file") + ", wrote " +
                          counted(search_.report().rows(), "row") + ": ") +
            location());
        if ((status == SearchFailed || status == Interrupted) && !options_.toStandardOutput())
            say(localized("レポートファイル「" + location() + "」は元のままです",
                          "catalogue file '" + location() + "' is unchanged"));
    }
    return status;
}

int ConsoleSearch::keepCatalogue() {
    try {
        search_.report().keep();
    } catch (const RunError& e) {
        say(e.message());
        return SearchFailed;
    }
    return Complete;
}

std::string ConsoleSearch::location() {
    return options_.toStandardOutput() ? std::string(localized("標準出力", "standard output"))
                                       : search_.report().location();
}

void ConsoleSearch::searchBegins() {
    began_ = true;
    started_ = std::chrono::steady_clock::now();
}

void ConsoleSearch::searchEnds() {
    clearProgress();
}

void ConsoleSearch::pumpEvents() {
    // Ctrl+C is the window's Cancel: the rows written so far stay whole, the catalogue is closed.
    if (console::interrupted())
        searchFlag = 0;
    if (!progress_ || pacing_.next() != PumpPacing::Turn::DrawAndInput)
        return;
    drawProgress();
    pacing_.drawn();
}

bool ConsoleSearch::stopAsked() const {
    return console::interrupted();
}

void ConsoleSearch::drawProgress() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    const double rate = elapsed.count() > 0 ? foundCount / elapsed.count() : 0;
    const int columns = console::errorColumns();
    const std::string line =
        progressLine(foundCount, rate, CodePage::displayName(lists_.dirs.path()), columns);
    const int shown = terminalColumns(line);
    // Rewritten in place; blanks wipe what a longer line before left.
    std::string text = "\r" + line;
    if (shown < progressColumns_)
        text.append(size_t(progressColumns_ - shown), ' ');
    console::writeError(text);
    progressColumns_ = shown;
}

void ConsoleSearch::clearProgress() {
    if (progressColumns_ == 0)
        return;
    std::string blank(size_t(progressColumns_) + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    console::writeError(blank);
    progressColumns_ = 0;
}

void ConsoleSearch::say(const std::string& line) {
    clearProgress();
    console::writeError(line + "\n");
}

void ConsoleSearch::showMessage(const std::string& text) {
    failed_ = true;
    say(text);
}

void ConsoleSearch::endAtOnce(int exitCode) {
    // The search command closes the catalogue and returns; the status tells the rest.
    if (exitCode != 0)
        failed_ = true;
}

bool ConsoleSearch::warnAndGoOn(const std::string& text) {
    // The window's catalogue ends where the window's search ends.
    if (!forScripts(options_))
        return false;
    incomplete_ = true;
    say(localized("tunerake-cli: 警告: ", "tunerake-cli: warning: ") + text);
    return true;
}

void ConsoleSearch::showOpenFailure(const std::string& path, int error) {
    if (error != 0 && forScripts(options_))
        incomplete_ = true;
    say(path + ": " +
        (error != 0 ? RunError::reasonText(error)
                    : localized("MPEG オーディオではありません", "not MPEG audio")));
}
