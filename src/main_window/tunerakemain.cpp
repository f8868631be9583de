#include "tunerakemain.h"

#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "lists/folderlisting.h"
#include "messagebox.h"
#include "processend.h"
#include "qt/dirlistview.h"
#include "qt/drivelistview.h"
#include "qt/filelistview.h"
#include "qtnames.h"
#include "search/searchcommand.h"
#include "tags_report/runerror.h"
#include "windowaccessible.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

const QString TunerakeMain::ExitCaption = qText(std::string(ExitCommand::ExitCaption));
const QString TunerakeMain::CancelCaption = qText(std::string(ExitCommand::CancelCaption));

namespace {

const QColor Grey(192, 192, 192);

// The window is laid out in twips; 15 make a pixel at 96 dpi, and Qt scales pixels from there.
constexpr int px(int twips) {
    return twips / 15;
}

void place(QWidget* w, int left, int top, int width, int height) {
    w->move(px(left), px(top));
    // A fixed size also spares the window a layout request at every change of a label's text.
    w->setFixedSize(px(width), px(height));
}

QFont windowFont() {
    QFont font;
    // Where the Windows font is missing, an installed Japanese Gothic stands in.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("VL PGothic")});
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

} // namespace

TunerakeMain::TunerakeMain(const std::vector<std::string>& driveRoots, QWidget* parent)
    : QWidget(parent), folders_(std::make_shared<FolderCache>()),
      drives_(std::make_unique<DriveList>(driveRoots)), dirs_(std::make_unique<DirList>(folders_)),
      files_(std::make_unique<FileList>(folders_)), processEnd_(endProcessNow) {
    Q_INIT_RESOURCE(resources); // the icon lives in a static library
    setObjectName(QStringLiteral("TunerakeMain"));
    setWindowTitle(QStringLiteral("Tunerake ver 0.01    by ノラク"));
    setWindowIcon(QIcon(QStringLiteral(":/tunerake-256.png")));
    // Fixed dialog frame: closable, neither resizable, nor maximisable, nor minimisable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setGeometry(px(1920), px(1890), px(5115), px(3960));
    setFixedSize(px(5115), px(3960));
    setFont(windowFont());
    QPalette palette = this->palette();
    // A fixed background takes its text colour with it: a dark theme's light text on the grey
    // would not read. The foreground colour 128,0,0 only colours drawing on the window itself,
    // and nothing is drawn there.
    palette.setColor(QPalette::Window, Grey);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    WindowAccessible::install();

    buildControls();

    setTabOrder(cmdSearch, cmdExit);
    setTabOrder(cmdExit, drvList);
    setTabOrder(drvList, dirList);
    setTabOrder(dirList, Text1);

    search_ = std::make_unique<SearchCommand>(*this);
    connect(cmdSearch, &QPushButton::clicked, this, [this] {
        // An access key pressed during the search presses the button a moment later, when the
        // search may be over and the button hidden: a hidden button takes no request.
        if (cmdSearch->isVisibleTo(this))
            runHandler([this] { search_->click(); });
    });
    cmdSearch->setFocus();

    // An addition to the Cancel button, as in every desktop program.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, cmdExit, &QPushButton::click);

    // The window cannot start without its lists.
    bool loaded = false;
    runHandler([this, &loaded] {
        load();
        loaded = true;
    });
    if (!loaded)
        endAtOnce(1);
}

TunerakeMain::~TunerakeMain() = default;

void TunerakeMain::buildControls() {
    auto label = [this](const QString& text, int left, int top, int width) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText); // tag texts and paths are shown as they are
        place(l, left, top, width, 255);
        return l;
    };
    Label2[0] = label(QStringLiteral("検索中"), 240, 240, 615);
    Label1 = label(QStringLiteral("0 個発見"), 960, 240, 1455);
    Label3 = label(QStringLiteral("YourMachine"), 2040, 720, 1215);
    TagDat[0] = label(QStringLiteral("Title"), 2040, 1440, 4095);
    TagDat[1] = label(QStringLiteral("Artist"), 2040, 1920, 4095);
    TagDat[2] = label(QStringLiteral("comment"), 2040, 2400, 4095);

    Text1 = new QLineEdit(QStringLiteral("Default"), this);
    Text1->installEventFilter(this);
    place(Text1, 2040, 960, 1935, 270);
    Label3->setBuddy(Text1); // the box's name for a screen reader

    drvList = new DriveListView(*drives_, this);
    place(drvList, 360, 600, 1575, 300);
    drvList->setAccessibleName(QStringLiteral("ドライブ"));
    drives_->onChange = [this] { drvListChange(); };
    connect(drvList, &DriveListView::userChanged, this,
            [this] { runHandler([this] { drvListChange(); }); });

    dirList = new DirListView(*dirs_, this);
    dirs_->setVolumeRoots(drives_->roots());
    place(dirList, 360, 1080, 1575, 1560);
    dirList->setAccessibleName(QStringLiteral("フォルダー"));
    dirs_->onChange = [this] { dirListChange(); };
    connect(dirList, &DirListView::openRequested, this,
            [this] { runHandler([this] { dirListOpen(); }); });

    QPalette buttonPalette = QApplication::palette();
    buttonPalette.setColor(QPalette::Button, Grey);
    buttonPalette.setColor(QPalette::ButtonText, Qt::black);
    auto button = [&](const QString& caption, int top) {
        auto* b = new QPushButton(caption, this);
        place(b, 480, top, 1200, 360);
        b->setPalette(buttonPalette);
        b->setAutoDefault(true); // Enter presses the button that has the focus
        return b;
    };
    cmdSearch = button(QStringLiteral("検索(&S)"), 3000);
    cmdSearch->setDefault(true);
    cmdExit = button(qText(exit_.caption()), 3480);
    exit_.onCaption = [this] { cmdExit->setText(qText(exit_.caption())); };
    connect(cmdExit, &QPushButton::clicked, this,
            [this] { runHandler([this] { exit_.click(); }); });

    txtSearchSpec = new QLineEdit(QStringLiteral("*.MP3"), this);
    place(txtSearchSpec, 5280, 240, 615, 285);
    txtSearchSpec->setAccessibleName(QStringLiteral("検索するファイルのパターン"));
    txtSearchSpec->hide();
    connect(txtSearchSpec, &QLineEdit::textChanged, this, [this] {
        runHandler([this] { files_->setPattern(txtSearchSpec->text().toStdString()); });
    });

    filList = new FileListView(*files_, this);
    place(filList, 4800, 3840, 1815, 1710);
    filList->setAccessibleName(QStringLiteral("検索するファイルの一覧"));
    filList->hide();
    dirs_->setFollower(files_.get());
}

void TunerakeMain::load() {
    files_->setPattern("*.mp3");
    dirs_->setPath(drives_->roots().empty() ? std::string("/") : drives_->roots().front());
}

void TunerakeMain::runHandler(const std::function<void()>& handler) {
    // The lists move all or nothing, so after a failed move they still show one folder.
    try {
        handler();
    } catch (...) {
        ::showMessage(this, qText(RunError::messageOf(std::current_exception())));
    }
}

void TunerakeMain::endAtOnce(int exitCode) {
    // Every row already reached the system as it was written; closing loses nothing.
    if (search_) {
        search_->endWalk(); // no thread of the search outlives the program
        search_->report().CloseReport();
    }
    processEnd_(exitCode);
}

void TunerakeMain::showMessage(const std::string& text) {
    ::showMessage(this, qText(text));
}

std::string TunerakeMain::machineName() const {
    return Text1->text().toStdString();
}

std::string TunerakeMain::driveText() const {
    return drives_->drive();
}

std::string TunerakeMain::filePattern() const {
    return txtSearchSpec->text().toStdString();
}

void TunerakeMain::searchBegins() {
    exit_.setCaption(ExitCommand::CancelCaption);
    focusBeforeSearch_ = focusWidget();
    // Search stays enabled and refuses, so that the focus need not move: disabling the
    // control that has it would hand the focus to Cancel or to the machine-name box, where
    // Enter and typing act.
    if (focusWidget() != Text1)
        cmdSearch->setFocus();
    Text1->setReadOnly(true); // failed paths still show there
    // A moved list would make the walk read folders nobody chose.
    drvList->setEnabled(false);
    dirList->setEnabled(false);
    escape_->setEnabled(true);
}

void TunerakeMain::searchEnds() {
    escape_->setEnabled(false);
    drvList->setEnabled(true);
    dirList->setEnabled(true);
    Text1->setReadOnly(false);
    exit_.setCaption(ExitCommand::ExitCaption);
    // Back where the user was, where Enter presses the hidden Search and does nothing. Left
    // to Qt, the focus would leave the hidden Search for Exit, and the next Enter would end
    // the program before its count was read.
    QWidget* back = focusBeforeSearch_;
    if (!back || back == cmdSearch || !back->isVisibleTo(this))
        back = dirList;
    back->setFocus();
    cmdSearch->setVisible(false);
}

void TunerakeMain::showOpenFailure(const std::string& path) {
    pendingMachineName_ = qText(path);
    if (updatesEnabled())
        showPendingTexts();
}

void TunerakeMain::showTags(const CodePage& page, std::string_view title, std::string_view artist,
                            std::string_view comment) {
    pendingTagPage_ = page;
    const std::string_view texts[] = {title, artist, comment};
    for (size_t i = 0; i < pendingTagBytes_.size(); ++i)
        pendingTagBytes_[i].assign(texts[i]);
    if (updatesEnabled())
        showPendingTexts();
}

void TunerakeMain::showFoundCount() {
    pendingCount_ = true;
    if (updatesEnabled())
        showPendingTexts();
}

void TunerakeMain::showPendingMachineName() {
    if (pendingMachineName_) {
        // Taken first: setting the text sends the box events of its own.
        const QString name = std::move(*pendingMachineName_);
        pendingMachineName_.reset();
        Text1->setText(name);
    }
}

void TunerakeMain::showPendingTexts() {
    showPendingMachineName();
    if (pendingTagPage_) {
        const auto bytes = [this](size_t i) { return std::string_view(pendingTagBytes_[i]); };
        const std::array<std::string, 3> captions =
            tagCaptions(*pendingTagPage_, bytes(0), bytes(1), bytes(2));
        for (size_t i = 0; i < TagDat.size(); ++i)
            TagDat[i]->setText(qText(captions[i]));
        pendingTagPage_.reset();
    }
    if (pendingCount_) {
        // The sign place of a number that is never negative, then the count.
        Label1->setText(QStringLiteral(" %1個発見   ").arg(foundCount));
        pendingCount_ = false;
    }
}

void TunerakeMain::pumpEvents() {
    const PumpPacing::Turn turn = pacing_.next();
    if (turn == PumpPacing::Turn::Skip)
        return;
    if (turn == PumpPacing::Turn::DrawAndInput) {
        setUpdatesEnabled(true);
        dirList->refreshView();
        showPendingTexts();
        pacing_.drawn();
    }
    QCoreApplication::processEvents();
    setUpdatesEnabled(false);
}

void TunerakeMain::endPumping() {
    setUpdatesEnabled(true);
    dirList->refreshView();
    showPendingTexts();
    pacing_.reset();
}

void TunerakeMain::closeEvent(QCloseEvent* event) {
    event->accept();
    endAtOnce(0);
}

bool TunerakeMain::eventFilter(QObject* watched, QEvent* event) {
    // A failed path waits for the next drawing, but reaches the box before anything the user
    // does there, as if it had been set at the failure itself.
    if (watched == Text1 && pendingMachineName_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::InputMethodQuery:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            showPendingMachineName();
            break;
        default:
            if (event->isInputEvent())
                showPendingMachineName();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TunerakeMain::keyPressEvent(QKeyEvent* event) {
    // Enter that no button took presses the default button, wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        cmdSearch->isVisible() && cmdSearch->isEnabled()) {
        cmdSearch->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TunerakeMain::dirListChange() {
    files_->setPath(dirs_->path());
}

void TunerakeMain::dirListOpen() {
    dirs_->setPath(dirs_->list(dirs_->listIndex()));
}

void TunerakeMain::drvListChange() {
    try {
        dirs_->setPath(drives_->root());
        return;
    } catch (const RunError&) {
        // A drive whose root cannot be opened: back to the directory list's drive, silently.
    }
    try {
        drives_->setDrive(dirs_->path());
    } catch (const RunError&) {
    }
}
