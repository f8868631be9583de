/*
 * Builds the fixed-size window from the form tables (layout, font, colours and controls) and
 * serves as the WindowControls that TunerakeMain drives. The constructor makes main_ first, builds
 * every control, then loads the behaviour. Signals from the controls reach main_'s handlers
 * through lambdas. main_ calls back through text, setText, lock, focus and the rest, which map its
 * Text and Control values to the built widgets through form::find. main_ paces repainting and
 * input during a search through setDrawing and processInput.
 */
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

const QString TunerakeWindow::ExitCaption = qText(ExitCommand::ExitCaption);
const QString TunerakeWindow::CancelCaption = qText(ExitCommand::CancelCaption);

namespace {

// Form colours are plain 0 to 255 channels; QColor's default alpha makes them opaque.
QColor colour(const form::Rgb& rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QFont windowFont() {
    const form::Font& shared = form::TheWindow.font;
    QFont font;
    // Where the Windows font is missing, an installed Japanese Gothic stands in.
    font.setFamilies({qText(shared.face), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("VL PGothic")});
    font.setPointSize(shared.points);
    font.setBold(shared.bold);
    return font;
}

} // namespace

// main_ is built in the initialiser list, before any widget, because makeControl hands each list
// view a reference into main_'s lists.
TunerakeWindow::TunerakeWindow(const std::vector<std::string>& driveRoots, QWidget* parent)
    : QWidget(parent), main_(*this, driveRoots) {
    Q_INIT_RESOURCE(resources); // the icon lives in a static library
    setObjectName(qText(form::TheWindow.name));
    setWindowTitle(qText(form::TheWindow.caption));
    setWindowIcon(QIcon(QStringLiteral(":/tunerake-256.png")));
    // Fixed dialog frame: closable, neither resizable, nor maximisable, nor minimisable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Geometry and fixed size both come from the form's client area laid out at 96 dpi, so the
    // frame keeps the form's size.
    const form::Pixels client = Layout.clientArea;
    setGeometry(client.left, client.top, client.width, client.height);
    setFixedSize(client.width, client.height);
    setFont(windowFont());
    QPalette palette = this->palette();
    // A fixed background takes its text colour with it: a dark theme's light text on the grey
    // would not read. The foreground colour 128,0,0 only colours drawing on the window itself,
    // and nothing is drawn there.
    palette.setColor(QPalette::Window, colour(form::TheWindow.background));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    WindowAccessible::install();

    buildControls();
    // Focus starts on Search, the button Enter presses.
    cmdSearch->setFocus();

    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Off until a search begins; searchBegins and searchEnds switch it through takeEscape.
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { main_.escapePressed(); });

    // Loaded last, once the controls exist to show the pattern and start folder it sets. If
    // loading throws, runHandler shows the message and the process ends with code 1.
    main_.load();
}

TunerakeWindow::~TunerakeWindow() = default;

// Qt scales its pixels from 96 dpi itself.
const form::Layout TunerakeWindow::Layout = form::layOut(96);

// Each widget takes the window as parent, which owns and deletes it.
QWidget* TunerakeWindow::makeControl(const form::Control& c) {
    const QString caption = qText(c.caption);
    switch (c.kind) {
    case form::Kind::Label: {
        auto* label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText); // tag texts and paths are shown as they are
        return label;
    }
    case form::Kind::TextBox:
        return new QLineEdit(caption, this);
    case form::Kind::Button: {
        auto* button = new QPushButton(caption, this);
        // Starts from the application palette, then fixes the face colour and black text, so a
        // dark theme's light text never sits on the form's button colour.
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Button, colour(form::TheWindow.buttonBackground));
        palette.setColor(QPalette::ButtonText, Qt::black);
        button->setPalette(palette);
        button->setAutoDefault(true); // Enter presses the button that has the focus
        button->setDefault(c.control == form::TheWindow.defaultButton);
        return button;
    }
    case form::Kind::DriveList:
        return new DriveListView(main_.driveList(), this);
    case form::Kind::DirList:
        return new DirListView(main_.folderList(), this);
    case form::Kind::FileList:
        return new FileListView(main_.fileList(), this);
    }
    return nullptr;
}

// Makes two passes over form::Controls. The first builds, places and sizes every control, and
// chains the focus-taking ones into the tab order in table order. The second sets label buddies,
// since a label may name a control built after it.
void TunerakeWindow::buildControls() {
    QWidget* focusBefore = nullptr;
    for (const form::Control& c : form::Controls) {
        QWidget* w = makeControl(c);
        // built_ is indexed by form id; control, textControl and built<> all read it.
        built_[form::index(c.id)] = w;
        w->setObjectName(qText(c.name));
        const form::Pixels& place = Layout.controls[form::index(c.id)];
        w->move(place.left, place.top);
        // A fixed size also spares the window a layout request at every change of a label's text.
        w->setFixedSize(place.width, place.height);
        if (!c.accessibleName.empty())
            w->setAccessibleName(qText(c.accessibleName));
        if (!c.shown)
            w->QWidget::hide();
        if (form::takesFocus(c)) {
            if (focusBefore)
                setTabOrder(focusBefore, w);
            focusBefore = w;
        }
    }
    for (const form::Control& c : form::Controls) {
        if (c.names) // the box's name for a screen reader
            built<QLabel>(c.id)->setBuddy(built<QWidget>(*c.names));
    }

    // The named pointers are unchecked casts of built_, so each id must have been made as that
    // widget type by makeControl.
    Label1 = built<QLabel>(form::Id::FoundCount);
    Label2[0] = built<QLabel>(form::Id::Searching);
    Label3 = built<QLabel>(form::Id::MachineCaption);
    TagDat = {built<QLabel>(form::Id::Title), built<QLabel>(form::Id::Artist),
              built<QLabel>(form::Id::Comment)};
    Text1 = built<QLineEdit>(form::Id::MachineName);
    txtSearchSpec = built<QLineEdit>(form::Id::Pattern);
    drvList = built<DriveListView>(form::Id::DriveList);
    dirList = built<DirListView>(form::Id::DirList);
    filList = built<FileListView>(form::Id::FileList);
    cmdSearch = built<QPushButton>(form::Id::Search);
    cmdExit = built<QPushButton>(form::Id::Exit);

    // Lets eventFilter see the machine-name box's events before the box handles them.
    Text1->installEventFilter(this);
    connect(drvList, &DriveListView::userChanged, this, [this] { main_.drvListChange(); });
    connect(dirList, &DirListView::openRequested, this, [this] { main_.dirListOpen(); });
    connect(cmdSearch, &QPushButton::clicked, this, [this] { main_.cmdSearchClick(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { main_.cmdExitClick(); });
    connect(txtSearchSpec, &QLineEdit::textChanged, this, [this] { main_.txtSearchSpecChange(); });
}

// A Control with no form id gives nullptr, and hide, lock and focus then do nothing.
QWidget* TunerakeWindow::control(Control which) const {
    const std::optional<form::Id> id = form::find(which);
    return id ? built_[form::index(*id)] : nullptr;
}

// Precondition: every Text value has a control in the form, since find's result is used directly.
QWidget* TunerakeWindow::textControl(Text which) const {
    return built_[form::index(*form::find(which))];
}

// Labels, boxes and buttons all carry their text as the property "text".
std::string TunerakeWindow::text(Text which) const {
    // toStdString gives UTF-8, the encoding qText reads back in setText.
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

// Walks Focusable in order and returns the first control whose widget holds the focus. With no
// focus widget, or one outside Focusable, the answer is Other.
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

// With updates off the window does not repaint. Turning them on also brings the directory list's
// rows, which follow the list lazily, up to date at once.
void TunerakeWindow::setDrawing(bool on) {
    setUpdatesEnabled(on);
    if (on)
        dirList->refreshView();
}

// Runs the pending events once; pumpEvents calls this so the window still answers while a walk
// runs.
void TunerakeWindow::processInput() {
    QCoreApplication::processEvents();
}

void TunerakeWindow::showMessage(const std::string& text) {
    ::showMessage(this, qText(text));
}

// The close is always accepted. unload ends the search walk, closes the report and hands exit code
// 0 to the process end.
void TunerakeWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    main_.unload();
}

// Any listed event, or any other input event, on the machine-name box first lets main_ write a
// pending failed path into it, so the user's action lands after that text. The event then goes on
// unchanged through the base filter.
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

// Return or Enter reaching the window goes to main_.enterPressed, which presses Search only while
// it is shown. Other keys take Qt's default path.
void TunerakeWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        main_.enterPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}
