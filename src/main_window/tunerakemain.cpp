#include "tunerakemain.h"

#include "processend.h"
#include "search/searchcommand.h"
#include "tags_report/runerror.h"

TunerakeMain::TunerakeMain(WindowControls& controls, const std::vector<std::string>& driveRoots)
    : controls_(controls), lists_(driveRoots), processEnd_(endProcessNow) {
    lists_.drives.onChange = [this] { changeDrive(); };
    lists_.dirs.onChange = [this] { dirListChange(); };
    exit_.onCaption = [this] { controls_.setText(Text::ExitCaption, exit_.caption()); };
    search_ = std::make_unique<SearchCommand>(*this);
}

TunerakeMain::~TunerakeMain() = default;

void TunerakeMain::load() {
    bool loaded = false;
    runHandler([this, &loaded] {
        lists_.files.setPattern("*.mp3");
        lists_.dirs.setPath(startFolder());
        loaded = true;
    });
    if (!loaded)
        endAtOnce(1);
}

std::string TunerakeMain::startFolder() const {
    // Drive c's root: on Windows the system letters the drives, and an a: may come first.
    const std::vector<std::string>& texts = lists_.drives.texts();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].starts_with('c') || texts[i].starts_with('C'))
            return lists_.drives.roots()[i];
    }
    return lists_.drives.roots().empty() ? std::string("/") : lists_.drives.roots().front();
}

void TunerakeMain::unload() {
    endAtOnce(0);
}

void TunerakeMain::cmdSearchClick() {
    // An access key pressed during the search presses the button a moment later, when the
    // search may be over and the button hidden: a hidden button takes no request.
    if (searchShown_)
        runHandler([this] { search_->click(); });
}

void TunerakeMain::cmdExitClick() {
    runHandler([this] { exit_.click(); });
}

void TunerakeMain::drvListChange() {
    runHandler([this] { changeDrive(); });
}

void TunerakeMain::dirListOpen() {
    runHandler([this] { lists_.dirs.setPath(lists_.dirs.list(lists_.dirs.listIndex())); });
}

void TunerakeMain::txtSearchSpecChange() {
    runHandler([this] { lists_.files.setPattern(controls_.text(Text::Pattern)); });
}

void TunerakeMain::enterPressed() {
    cmdSearchClick();
}

void TunerakeMain::escapePressed() {
    // An addition to the Cancel button, as in every desktop program.
    if (exit_.caption() == ExitCommand::CancelCaption)
        cmdExitClick();
}

void TunerakeMain::machineNameInput() {
    // A failed path waits for the next drawing, but reaches the box before anything the user
    // does there, as if it had been set at the failure itself.
    showPendingMachineName();
}

void TunerakeMain::runHandler(const std::function<void()>& handler) {
    // The lists move all or nothing, so after a failed move they still show one folder.
    try {
        handler();
    } catch (...) {
        controls_.showMessage(RunError::messageOf(std::current_exception()));
    }
}

void TunerakeMain::dirListChange() {
    lists_.files.setPath(lists_.dirs.path());
}

void TunerakeMain::changeDrive() {
    try {
        lists_.dirs.setPath(lists_.drives.root());
        return;
    } catch (const RunError&) {
        // A drive whose root cannot be opened: back to the directory list's drive, silently.
    }
    try {
        lists_.drives.setDrive(lists_.dirs.path());
    } catch (const RunError&) {
    }
}

void TunerakeMain::endAtOnce(int exitCode) {
    // Every row already reached the system as it was written; closing loses nothing.
    search_->endWalk(); // no thread of the search outlives the program
    search_->report().CloseReport();
    processEnd_(exitCode);
}

void TunerakeMain::showMessage(const std::string& text) {
    controls_.showMessage(text);
}

std::string TunerakeMain::machineName() const {
    return controls_.text(Text::MachineName);
}

std::string TunerakeMain::driveText() const {
    return lists_.drives.drive();
}

std::string TunerakeMain::filePattern() const {
    return controls_.text(Text::Pattern);
}

void TunerakeMain::searchBegins() {
    exit_.setCaption(ExitCommand::CancelCaption);
    focusBeforeSearch_ = controls_.focused();
    // Search stays and refuses, so that the focus need not move: disabling the control that
    // has it would hand the focus to Cancel or to the machine-name box, where Enter and typing
    // act.
    if (focusBeforeSearch_ != Control::MachineName)
        controls_.focus(Control::Search);
    controls_.lock(Control::MachineName, true);
    // A moved list would make the walk read folders nobody chose.
    controls_.lock(Control::DriveList, true);
    controls_.lock(Control::DirList, true);
    controls_.takeEscape(true);
}

void TunerakeMain::searchEnds() {
    controls_.takeEscape(false);
    controls_.lock(Control::DriveList, false);
    controls_.lock(Control::DirList, false);
    controls_.lock(Control::MachineName, false);
    exit_.setCaption(ExitCommand::ExitCaption);
    // Back where the user was, where Enter presses the hidden Search and does nothing. Left to
    // the toolkit, the focus would leave the hidden Search for Exit, and the next Enter would
    // end the program before its count was read.
    Control back = focusBeforeSearch_;
    if (back == Control::Other || back == Control::Search)
        back = Control::DirList;
    controls_.focus(back);
    controls_.hide(Control::Search);
    searchShown_ = false;
}

void TunerakeMain::showOpenFailure(const std::string& path, int) {
    pendingMachineName_ = path;
    if (drawing_)
        showPendingTexts();
}

void TunerakeMain::showTags(const CodePage& page, std::string_view title, std::string_view artist,
                            std::string_view comment) {
    pendingTagPage_ = page;
    const std::string_view texts[] = {title, artist, comment};
    for (size_t i = 0; i < pendingTagBytes_.size(); ++i)
        pendingTagBytes_[i].assign(texts[i]);
    if (drawing_)
        showPendingTexts();
}

void TunerakeMain::showFoundCount() {
    pendingCount_ = true;
    if (drawing_)
        showPendingTexts();
}

void TunerakeMain::showPendingMachineName() {
    if (pendingMachineName_) {
        // Taken first: setting the text sends the box events of its own.
        const std::string name = std::move(*pendingMachineName_);
        pendingMachineName_.reset();
        controls_.setText(Text::MachineName, name);
    }
}

void TunerakeMain::showPendingTexts() {
    showPendingMachineName();
    if (pendingTagPage_) {
        const auto bytes = [this](size_t i) { return std::string_view(pendingTagBytes_[i]); };
        const std::array<std::string, 3> captions =
            tagCaptions(*pendingTagPage_, bytes(0), bytes(1), bytes(2));
        controls_.setText(Text::Title, captions[0]);
        controls_.setText(Text::Artist, captions[1]);
        controls_.setText(Text::Comment, captions[2]);
        pendingTagPage_.reset();
    }
    if (pendingCount_) {
        // The sign place of a number that is never negative, then the count.
        std::string count = " ";
        count += std::to_string(foundCount);
        count += "個発見   ";
        controls_.setText(Text::FoundCount, count);
        pendingCount_ = false;
    }
}

void TunerakeMain::draw() {
    drawing_ = true;
    controls_.setDrawing(true);
    showPendingTexts();
}

void TunerakeMain::pumpEvents() {
    const PumpPacing::Turn turn = pacing_.next();
    if (turn == PumpPacing::Turn::Skip)
        return;
    if (turn == PumpPacing::Turn::DrawAndInput) {
        draw();
        pacing_.drawn();
    }
    controls_.processInput();
    drawing_ = false;
    controls_.setDrawing(false);
}

void TunerakeMain::endPumping() {
    draw();
    pacing_.reset();
}
