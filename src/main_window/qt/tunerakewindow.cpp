#include "tunerakewindow.h"

#include "dirlistview.h"
#include "drivelistview.h"
#include "filelistview.h"
#include "messagebox.h"
#include "qtnames.h"
#include "windowaccessible.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

const QString TunerakeWindow::ExitCaption = qText(std::string(ExitCommand::ExitCaption));
const QString TunerakeWindow::CancelCaption = qText(std::string(ExitCommand::CancelCaption));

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

TunerakeWindow::TunerakeWindow(const std::vector<std::string>& driveRoots, QWidget* parent)
    : QWidget(parent), main_(*this, driveRoots) {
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
    cmdSearch->setFocus();

    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { main_.escapePressed(); });

    main_.load();
}

TunerakeWindow::~TunerakeWindow() = default;

void TunerakeWindow::buildControls() {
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

    drvList = new DriveListView(main_.driveList(), this);
    place(drvList, 360, 600, 1575, 300);
    drvList->setAccessibleName(QStringLiteral("ドライブ"));
    connect(drvList, &DriveListView::userChanged, this, [this] { main_.drvListChange(); });

    dirList = new DirListView(main_.folderList(), this);
    place(dirList, 360, 1080, 1575, 1560);
    dirList->setAccessibleName(QStringLiteral("フォルダー"));
    connect(dirList, &DirListView::openRequested, this, [this] { main_.dirListOpen(); });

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
    connect(cmdSearch, &QPushButton::clicked, this, [this] { main_.cmdSearchClick(); });
    cmdExit = button(qText(main_.exitCommand().caption()), 3480);
    connect(cmdExit, &QPushButton::clicked, this, [this] { main_.cmdExitClick(); });

    txtSearchSpec = new QLineEdit(QStringLiteral("*.MP3"), this);
    place(txtSearchSpec, 5280, 240, 615, 285);
    txtSearchSpec->setAccessibleName(QStringLiteral("検索するファイルのパターン"));
    txtSearchSpec->QWidget::hide();
    connect(txtSearchSpec, &QLineEdit::textChanged, this, [this] { main_.txtSearchSpecChange(); });

    filList = new FileListView(main_.fileList(), this);
    place(filList, 4800, 3840, 1815, 1710);
    filList->setAccessibleName(QStringLiteral("検索するファイルの一覧"));
    filList->QWidget::hide();
}

QWidget* TunerakeWindow::control(Control which) const {
    switch (which) {
    case Control::Search:
        return cmdSearch;
    case Control::Exit:
        return cmdExit;
    case Control::DriveList:
        return drvList;
    case Control::DirList:
        return dirList;
    case Control::MachineName:
        return Text1;
    case Control::Other:
        break;
    }
    return nullptr;
}

QWidget* TunerakeWindow::textControl(Text which) const {
    switch (which) {
    case Text::FoundCount:
        return Label1;
    case Text::Title:
    case Text::Artist:
    case Text::Comment:
        return TagDat[size_t(which) - size_t(Text::Title)];
    case Text::MachineName:
        return Text1;
    case Text::Pattern:
        return txtSearchSpec;
    case Text::ExitCaption:
        return cmdExit;
    }
    return nullptr;
}

// Labels, boxes and buttons all carry their text as the property "text".
std::string TunerakeWindow::text(Text which) const {
    return textControl(which)->property("text").toString().toStdString();
}

void TunerakeWindow::setText(Text which, const std::string& text) {
    textControl(which)->setProperty("text", qText(text));
}

void TunerakeWindow::hide(Control which) {
    if (QWidget* w = control(which))
        w->setVisible(false);
}

void TunerakeWindow::lock(Control which, bool locked) {
    if (which == Control::MachineName)
        Text1->setReadOnly(locked); // failed paths still show there
    else if (QWidget* w = control(which))
        w->setEnabled(!locked);
}

void TunerakeWindow::takeEscape(bool taken) {
    escape_->setEnabled(taken);
}

WindowControls::Control TunerakeWindow::focused() const {
    const QWidget* has = focusWidget();
    for (Control c : Focusable) {
        if (has && has == control(c))
            return c;
    }
    return Control::Other;
}

void TunerakeWindow::focus(Control which) {
    if (QWidget* w = control(which))
        w->setFocus();
}

void TunerakeWindow::setDrawing(bool on) {
    setUpdatesEnabled(on);
    if (on)
        dirList->refreshView();
}

void TunerakeWindow::processInput() {
    QCoreApplication::processEvents();
}

void TunerakeWindow::showMessage(const std::string& text) {
    ::showMessage(this, qText(text));
}

void TunerakeWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    main_.unload();
}

bool TunerakeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::InputMethodQuery:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            main_.machineNameInput();
            break;
        default:
            if (event->isInputEvent())
                main_.machineNameInput();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TunerakeWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        main_.enterPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}
