#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "main_window/formtable.h"
#include "search/searchcommand.h"
#include "windowharness.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A message box as it showed.
struct ShownBox {
    bool shown = false;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QSize size;
    QSize screen;
};

// Takes the next message box that shows, as it shows, and closes it.
void takeNextBox(ShownBox& taken) {
    setMessageHook({});
    QTimer::singleShot(0, [&taken] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            taken = {true, box->textFormat(), box->text(), box->frameGeometry().size(),
                     box->screen()->availableGeometry().size()};
            box->done(0);
        }
    });
}

// WCAG's contrast ratio of two colours, from 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme: light text on dark ground, as the platform hands it to the program.
QPalette darkPalette() {
    const QColor light(0xF0, 0xF0, 0xF0);
    const QColor dark(0x35, 0x35, 0x35);
    QPalette palette(light, dark, dark.lighter(), dark.darker(), dark, light, light,
                     QColor(0x2A, 0x2A, 0x2A), dark);
    palette.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9E));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("music/b"));
        QDir(root.path()).mkpath(QStringLiteral("music/A"));
        touch(root.filePath(QStringLiteral("top.mp3")));
        touch(root.filePath(QStringLiteral("music/one.MP3")));
        touch(root.filePath(QStringLiteral("music/two.mp3")));
        touch(root.filePath(QStringLiteral("music/notes.txt")));
        QDir::setCurrent(root.path());
    }
    void startUpState() {
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tunerake ver 0.01    by ノラク"));
        QCOMPARE(w.geometry(), QRect(128, 126, 341, 264));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(w.palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(w.font().pointSize(), 9);
        QVERIFY(w.font().bold());
        QCOMPARE(w.font().families().first(), QStringLiteral("ＭＳ Ｐゴシック"));
        QVERIFY(!w.windowIcon().isNull());

        struct Control {
            QWidget* widget;
            QRect pixels;
            QString text;
            bool shown;
        };
        const Control controls[] = {
            {w.Label2[0], {16, 16, 41, 17}, QStringLiteral("検索中"), true},
            {w.Label1, {64, 16, 97, 17}, QStringLiteral("0 個発見"), true},
            {w.drvList, {24, 40, 105, 20}, QStringLiteral("c: [%1]").arg(root.path()), true},
            {w.Label3, {136, 48, 81, 17}, QStringLiteral("YourMachine"), true},
            {w.Text1, {136, 64, 129, 18}, QStringLiteral("Default"), true},
            {w.dirList, {24, 72, 105, 104}, QString(), true},
            {w.TagDat[0], {136, 96, 273, 17}, QStringLiteral("Title"), true},
            {w.TagDat[1], {136, 128, 273, 17}, QStringLiteral("Artist"), true},
            {w.TagDat[2], {136, 160, 273, 17}, QStringLiteral("comment"), true},
            {w.cmdSearch, {32, 200, 80, 24}, QStringLiteral("検索(&S)"), true},
            {w.cmdExit, {32, 232, 80, 24}, QStringLiteral("終了(&X)"), true},
            {w.txtSearchSpec, {352, 16, 41, 19}, QStringLiteral("*.MP3"), false},
            {w.filList, {320, 256, 121, 114}, QString(), false},
        };
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (const Control& c : controls) {
            QCOMPARE(c.widget->geometry(), c.pixels);
            QCOMPARE(c.widget->isVisible(), c.shown);
            QString text;
            if (auto* label = qobject_cast<QLabel*>(c.widget))
                text = label->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(c.widget))
                text = edit->text();
            else if (auto* button = qobject_cast<QPushButton*>(c.widget))
                text = button->text();
            else if (qobject_cast<DriveListView*>(c.widget))
                text = qs(w.behaviour().driveList().drive());
            QCOMPARE(text, c.text);
        }

        // The lists start on drive c's root, the file list with its "*.mp3" pattern.
        QCOMPARE(qs(w.behaviour().folderList().path()), root.path());
        QCOMPARE(qs(w.behaviour().fileList().path()), root.path());
        QCOMPARE(qs(w.behaviour().fileList().pattern()), QStringLiteral("*.mp3"));
        QCOMPARE(w.behaviour().fileList().listCount(), 1);
        QCOMPARE(qs(w.behaviour().fileList().list(0)), QStringLiteral("top.mp3"));
        QCOMPARE(w.behaviour().folderList().listIndex(), -1);
        QCOMPARE(w.behaviour().searchFlag, 0);
        QCOMPARE(w.behaviour().foundCount, 0);

        // Focus on Search, then Tab through Exit, drives, folders and the machine name.
        QVERIFY(w.cmdSearch->isDefault());
        QCOMPARE(QApplication::focusWidget(), w.cmdSearch);
        const QList<QWidget*> order{w.cmdExit, w.drvList, w.dirList, w.Text1, w.cmdSearch};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(h.messages.isEmpty());
        QVERIFY(h.endCodes.isEmpty());
    }

    // Every control as the shared form has it, found by its name in the window: place at the
    // scale 1, caption, what a screen reader calls it, shown or not, and the tab order.
    void controlsFollowTheForm() {
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const auto find = [&w](form::Id id) {
            return w.findChild<QWidget*>(qText(form::control(id).name));
        };
        QList<QWidget*> tabOrder;
        for (const form::Control& c : form::Controls) {
            QWidget* widget = find(c.id);
            QVERIFY2(widget, c.name.data());
            QCOMPARE(widget->parentWidget(), &w);
            QCOMPARE(widget->geometry(), QRect(c.place.left / 15, c.place.top / 15,
                                               c.place.width / 15, c.place.height / 15));
            QCOMPARE(widget->isVisible(), c.shown);
            QCOMPARE(widget->font().families().value(0), qText(form::TheWindow.font.face));
            QCOMPARE(widget->font().pointSize(), form::TheWindow.font.points);
            QCOMPARE(widget->font().bold(), form::TheWindow.font.bold);
            QCOMPARE(widget->property("text").toString(), qText(c.caption));
            QString name = qText(c.accessibleName);
            if (name.isEmpty())
                name = QString(qText(c.caption)).remove(QLatin1Char('&'));
            for (const form::Control& label : form::Controls) {
                if (label.names == c.id)
                    name = qText(label.caption);
            }
            if (!name.isEmpty())
                QCOMPARE(accessible(widget)->text(QAccessible::Name), name);
            if (auto* button = qobject_cast<QPushButton*>(widget))
                QCOMPARE(button->isDefault(), c.control == form::TheWindow.defaultButton);
            if (form::takesFocus(c))
                tabOrder << widget;
        }
        QCOMPARE(w.geometry(),
                 QRect(form::TheWindow.clientArea.left / 15, form::TheWindow.clientArea.top / 15,
                       form::TheWindow.clientArea.width / 15,
                       form::TheWindow.clientArea.height / 15));

        QCOMPARE(QApplication::focusWidget(), tabOrder.first());
        tabOrder << tabOrder.takeFirst(); // Tab goes round
        for (QWidget* next : tabOrder) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void enterPressesSearchFromTheFolderList() {
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.dirList->setFocus();
        QTest::keyClick(w.dirList, Qt::Key_Down); // highlight the first subfolder, "music"
        QCOMPARE(w.behaviour().folderList().listIndex(), 0);
        QTest::keyClick(w.dirList, Qt::Key_Return);
        // The Search command opened the highlighted folder instead of searching.
        QCOMPARE(qs(w.behaviour().folderList().path()), root.filePath(QStringLiteral("music")));
        QCOMPARE(w.behaviour().fileList().listCount(), 2);
        QVERIFY(w.cmdSearch->isVisible());

        // Enter on the focused Exit button presses Exit, not Search.
        w.cmdExit->setFocus();
        QTest::keyClick(w.cmdExit, Qt::Key_Return);
        QCOMPARE(h.endCodes, QList<int>{0});
        QVERIFY(w.cmdSearch->isVisible()); // no search ran
        QCOMPARE(w.behaviour().exitCommand().caption(), std::string(ExitCommand::ExitCaption));
    }

    // Every text against the ground it is drawn on, in a dark theme: the fixed grey brings
    // its black text, and what the theme colours keeps the theme's own pairs.
    void readableInADarkTheme() {
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(darkPalette());
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        using Role = QPalette::ColorRole;
        struct Pair {
            Role text;
            Role ground;
        };
        int checked = 0;
        for (QWidget* widget : w.findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            QList<Pair> pairs;
            if (qobject_cast<QLabel*>(widget))
                pairs = {{QPalette::WindowText, QPalette::Window}};
            else if (qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget))
                pairs = {{QPalette::ButtonText, QPalette::Button}};
            else if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QListView*>(widget))
                pairs = {{QPalette::Text, QPalette::Base},
                         {QPalette::HighlightedText, QPalette::Highlight}};
            else
                continue;
            ++checked;
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                for (const Pair& pair : pairs) {
                    const QPalette& p = widget->palette();
                    const double ratio =
                        contrast(p.color(group, pair.text), p.color(group, pair.ground));
                    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 %2 on %3: %4:1")
                                                          .arg(widget->metaObject()->className())
                                                          .arg(pair.text)
                                                          .arg(pair.ground)
                                                          .arg(ratio)));
                }
            }
        }
        QCOMPARE(checked, 11); // six labels, two buttons, the box, both lists
        // The grey itself stays.
        QCOMPARE(w.Label1->palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(w.cmdExit->palette().color(QPalette::Button), QColor(192, 192, 192));
        h.window.reset();
        QApplication::setPalette(saved);
    }

    // What a screen reader reads: a dialog, every control named for what it is, the box by
    // its label, and nothing of the hidden controls.
    void accessibleNamesAndRoles() {
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        QAccessibleInterface* window = accessible(&w);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), w.windowTitle());

        QCOMPARE(accessible(w.Text1)->text(QAccessible::Name), QStringLiteral("YourMachine"));
        const auto labelledBy = accessible(w.Text1)->relations(QAccessible::Label);
        QVERIFY(!labelledBy.isEmpty());
        QCOMPARE(labelledBy.first().first->object(), w.Label3);
        QCOMPARE(accessible(w.drvList)->text(QAccessible::Name), QStringLiteral("ドライブ"));
        QCOMPARE(accessible(w.drvList)->text(QAccessible::Value),
                 qs(w.behaviour().driveList().drive()));
        QCOMPARE(accessible(w.dirList)->text(QAccessible::Name), QStringLiteral("フォルダー"));
        QCOMPARE(accessible(w.cmdSearch)->text(QAccessible::Name), QStringLiteral("検索(S)"));
        QVERIFY(!accessible(w.txtSearchSpec)->text(QAccessible::Name).isEmpty());
        QVERIFY(!accessible(w.filList)->text(QAccessible::Name).isEmpty());

        QList<QObject*> children;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            QVERIFY(child);
            QCOMPARE(window->indexOfChild(child), i);
            QCOMPARE(child->parent()->object(), &w);
            children << child->object();
        }
        QCOMPARE(children.size(), 11);
        QVERIFY(children.contains(w.Text1) && children.contains(w.dirList));
        QVERIFY(!children.contains(w.txtSearchSpec));
        QVERIFY(!children.contains(w.filList));
    }

    // After a search the focus is where it was before, never on Exit: a second Enter does not
    // end the program, and the final count stays to be read.
    void focusReturnsAfterTheSearch_data() {
        QTest::addColumn<int>("startedFrom");
        QTest::newRow("folder list") << 0;
        QTest::newRow("drive selector") << 1;
        QTest::newRow("machine name") << 2;
        QTest::newRow("Search button") << 3;
    }
    void focusReturnsAfterTheSearch() {
        QFETCH(int, startedFrom);
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* const starts[] = {w.dirList, w.drvList, w.Text1, w.cmdSearch};
        // Search itself is hidden afterwards: the folder list, where the search was chosen.
        QWidget* const after[] = {w.dirList, w.drvList, w.Text1, w.dirList};
        starts[startedFrom]->setFocus();
        QTest::keyClick(starts[startedFrom], Qt::Key_Return);
        QVERIFY(!w.cmdSearch->isVisible());
        QCOMPARE(QApplication::focusWidget(), after[startedFrom]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QVERIFY(h.endCodes.isEmpty());
        QCOMPARE(w.Label1->text(), QStringLiteral(" 3個発見   "));
        QCOMPARE(w.cmdExit->text(), TunerakeWindow::ExitCaption);
    }

    // Wherever the search was started from, Enter, Space, letters and Alt+X typed during it
    // neither stop it nor reach the machine name, and the focus never lands on Cancel.
    void keysDuringTheSearch_data() {
        QTest::addColumn<int>("startedFrom");
        QTest::newRow("Search button") << 0;
        QTest::newRow("folder list") << 1;
        QTest::newRow("machine name") << 2;
    }
    void keysDuringTheSearch() {
        QFETCH(int, startedFrom);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tree = dir.filePath(QStringLiteral("tree"));
        const QString work = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QDir::setCurrent(work);
        // The walk enters "b" first: its file fails, and its path takes the machine name's place.
        QDir(tree).mkpath(QStringLiteral("a"));
        QDir(tree).mkpath(QStringLiteral("b"));
        writeTaggedMp3(tree + "/a/ok.mp3", "OK");
        mp3::writeFile(QFile::encodeName(tree + "/b/text.mp3").toStdString(), "just text");
        WindowHarness h({tree});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* start = std::array<QWidget*, 3>{w.cmdSearch, w.dirList, w.Text1}[startedFrom];
        start->setFocus();
        int folders = 0;
        QList<QWidget*> focused;
        w.behaviour().searchCommand().walk().pump = [&] {
            ++folders;
            QWidget* focus = QApplication::focusWidget();
            focused << focus;
            QTest::keyClick(focus, Qt::Key_Return);
            QTest::keyClick(focus, Qt::Key_Space);
            QTest::keyClicks(focus, QStringLiteral("x"));
            QTest::keyClick(focus, Qt::Key_X, Qt::AltModifier);
            // An access key presses its button a moment later, perhaps after the search.
            QTest::keyClick(focus, Qt::Key_S, Qt::AltModifier);
            QTest::qSleep(10); // the window takes input only every few milliseconds
            w.behaviour().pumpEvents();
        };
        QTest::keyClick(start, Qt::Key_Return);
        QTest::qWait(300);
        QCOMPARE(folders, 3);
        QCOMPARE(w.behaviour().foundCount, 2);
        QCOMPARE(reportRows(readAll(work + "/Default-c.csv")).size(), 1);
        QCOMPARE(w.Text1->text(), tree + "/b/text.mp3");
        QVERIFY(!focused.contains(w.cmdExit));
        QVERIFY(!focused.contains(nullptr));
        QVERIFY(h.messages.isEmpty());
        QVERIFY(h.endCodes.isEmpty());
        // Done: the box takes typing again.
        QVERIFY(!w.Text1->isReadOnly());
    }

    void accessKeys() {
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy searchClicks(w.cmdSearch, &QPushButton::clicked);
        // An access key presses its button after the short press animation.
        QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
        QTRY_COMPARE(h.endCodes, QList<int>{0});
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(searchClicks.count(), 1);

        // Escape cancels a search only; outside one it does nothing.
        QSignalSpy exitClicks(w.cmdExit, &QPushButton::clicked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(exitClicks.count(), 0);
        QCOMPARE(h.endCodes, QList<int>{0});
    }

    void closingTheWindowEnds() {
        WindowHarness h({root.path()});
        h.window->show();
        h.window->close();
        QCOMPARE(h.endCodes, QList<int>{0});
    }

    // A folder that fails to open, by Enter or by a double-click, shows its message and the
    // window goes on, both lists where they were.
    void browsingErrorsLeaveTheWindowGoing_data() {
        QTest::addColumn<bool>("byEnter"); // else a double-click
        QTest::newRow("double-click") << false;
        QTest::newRow("Enter") << true;
    }
    void browsingErrorsLeaveTheWindowGoing() {
        QFETCH(bool, byEnter);
        const QString folder = QStringLiteral("gone");
        QVERIFY(QDir(crowd.path()).mkpath(folder));
        touch(crowd.filePath(QStringLiteral("top.mp3")));
        WindowHarness h({crowd.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        w.behaviour().folderList().setListIndex(0);
        QVERIFY(QDir(crowd.filePath(QStringLiteral("gone"))).removeRecursively());
        if (byEnter)
            QTest::keyClick(w.dirList, Qt::Key_Return);
        else
            emit w.dirList->openRequested();

        QCOMPARE(h.messages.size(), 1);
        QVERIFY2(h.messages[0].contains(crowd.filePath(folder)), qPrintable(h.messages[0]));
        QVERIFY(h.endCodes.isEmpty());
        QCOMPARE(qs(w.behaviour().folderList().path()), crowd.path());
        QCOMPARE(qs(w.behaviour().fileList().path()), crowd.path());
        QCOMPARE(w.behaviour().fileList().listCount(), 1);
        QVERIFY(w.cmdSearch->isVisibleTo(&w) && w.dirList->isEnabled());
        QCOMPARE(w.cmdExit->text(), TunerakeWindow::ExitCaption);
        QVERIFY(!w.behaviour().searchCommand().report().isOpen());
    }

    // Labels and message boxes show text as it is: tags and names may look like markup.
    void textsAreShownAsTheyAre() {
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        w.behaviour().showTags(CodePage::system(), "<b>Bold</b>", "a < b > c",
                               "<font color=red>x</font>");
        QCOMPARE(w.TagDat[0]->text(), QStringLiteral("Title <b>Bold</b>"));
        for (QLabel* label : w.findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // Every character takes its room: nothing was read as markup.
            QVERIFY(label->sizeHint().width() >=
                    label->fontMetrics().horizontalAdvance(label->text()));
        }

        ShownBox box;
        takeNextBox(box);
        w.Text1->setText(QStringLiteral("<u>PC</u>/1"));
        w.cmdSearch->click();
        QVERIFY(box.shown);
        QCOMPARE(box.format, Qt::PlainText);
        QVERIFY2(box.text.contains(QStringLiteral("<u>PC</u>/1")), qPrintable(box.text));
    }

    // Long messages wrap, and the box stays within the screen; a deep path loses the middle
    // of its folders but keeps the file's own name.
    void longMessagesFitTheScreen_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("kept"); // empty: the whole message
        const QString machine(300, u'M');
        QTest::newRow("long machine name")
            << QStringLiteral("レポートファイル「%1-c.csv」を作れません: 名前が長すぎます")
                   .arg(machine)
            << QStringList();
        QTest::newRow("long Japanese")
            << QStringLiteral("フォルダーを読めません。").repeated(40) << QStringList();
        const QString deep = QStringLiteral("/music") + QStringLiteral("/folder").repeated(500);
        QTest::newRow("deep path")
            << QStringLiteral("「%1/the file's own name.mp3」: 見つかりません").arg(deep)
            << QStringList{QStringLiteral("「/music/folder/"), QStringLiteral("\u2026"),
                           QStringLiteral("/folder/the file's own name.mp3」: 見つかりません")};
    }
    void longMessagesFitTheScreen() {
        QFETCH(QString, message);
        QFETCH(QStringList, kept);
        WindowHarness h({root.path()});
        h.window->show();
        ShownBox box;
        takeNextBox(box);
        showMessage(h.window.get(), message);
        QVERIFY(box.shown);
        QVERIFY2(box.size.width() <= box.screen.width(),
                 qPrintable(QString::number(box.size.width())));
        QVERIFY(box.size.height() <= box.screen.height());
        // Broken into lines, nothing lost where nothing had to be.
        QVERIFY(box.text.contains(u'\n'));
        const QString joined = QString(box.text).remove(u'\n');
        if (kept.isEmpty())
            QCOMPARE(joined, message);
        for (const QString& part : kept)
            QVERIFY2(joined.contains(part), qPrintable(box.text));
    }

    // A folder name too long for the list loses its middle, not its end: names that share
    // their start still look different.
    void longFolderNamesKeepTheirEnds() {
        // As "Program Files", "Program Files (x86)" and "ProgramData", longer than the row in
        // any font. The rows are as wide as the list or the last row, whichever is wider (Qt's
        // uniform rows): a short name last, as "var" in a drive's root.
        const QString start = QStringLiteral("Program ").repeated(3);
        const QStringList names{start + QStringLiteral("Files"),
                                start + QStringLiteral("Files (x86)"),
                                start + QStringLiteral("Data")};
        for (const QString& name : names + QStringList{QStringLiteral("z")})
            QVERIFY(QDir(root.path()).mkpath(name));
        WindowHarness h({root.path()});
        TunerakeWindow& w = *h.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.dirList->refreshView();
        const QAbstractItemModel& rows = *w.dirList->model();
        QList<QImage> drawn;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex index = rows.index(row, 0);
            const QString name = index.data().toString();
            if (!names.contains(name))
                continue;
            QVERIFY(index != w.dirList->currentIndex()); // drawn alike but for the name
            w.dirList->scrollTo(index);
            const QRect area = w.dirList->visualRect(index);
            // Too long for the row, or the test shows nothing.
            QVERIFY2(w.dirList->fontMetrics().horizontalAdvance(name) > area.width(),
                     qPrintable(name));
            drawn.append(w.dirList->viewport()->grab(area).toImage());
        }
        QCOMPARE(drawn.size(), names.size());
        for (int i = 0; i < drawn.size(); ++i) {
            for (int j = i + 1; j < drawn.size(); ++j)
                QVERIFY2(drawn[i] != drawn[j], qPrintable(names[i] + " / " + names[j]));
        }
    }

    void driveWithoutRootFallsBackSilently() {
        const QString missing = root.filePath(QStringLiteral("no-such-volume"));
        WindowHarness h({root.path(), missing, root.filePath(QStringLiteral("music"))});
        TunerakeWindow& w = *h.window;
        QDir(root.path()).mkpath(QStringLiteral("other"));
        w.behaviour().folderList().setPath(sys(root.filePath(QStringLiteral("other"))));

        w.drvList->setCurrentIndex(1); // as the user picks drive d
        QCOMPARE(w.drvList->currentIndex(), 0);
        // Back on drive c, whose root the nested drive change then opened.
        QCOMPARE(qs(w.behaviour().folderList().path()), root.path());
        QCOMPARE(qs(w.behaviour().fileList().path()), root.path());

        w.drvList->setCurrentIndex(2);
        QCOMPARE(qs(w.behaviour().folderList().path()), root.filePath(QStringLiteral("music")));
        QVERIFY(h.messages.isEmpty());
        QVERIFY(h.endCodes.isEmpty());
    }

    void twoFailingDrivesInARow() {
        const QString cRoot = root.filePath(QStringLiteral("music"));
        WindowHarness h({cRoot, root.filePath(QStringLiteral("gone"))});
        TunerakeWindow& w = *h.window;
        QCOMPARE(qs(w.behaviour().folderList().path()), cRoot);
        // Drive c's root disappears under the open list: both roots now fail.
        QVERIFY(QDir(root.path()).rename(QStringLiteral("music"), QStringLiteral("moved")));
        int driveChanges = 0;
        const auto handler = w.behaviour().driveList().onChange;
        w.behaviour().driveList().onChange = [&] {
            ++driveChanges;
            handler();
        };
        w.drvList->setCurrentIndex(1);
        QCOMPARE(w.drvList->currentIndex(), 0);
        QCOMPARE(driveChanges, 1); // the write back to c; no further change, no loop
        QCOMPARE(qs(w.behaviour().folderList().path()), cRoot);
        QVERIFY(h.messages.isEmpty());
        QVERIFY(h.endCodes.isEmpty());
    }

private:
    QTemporaryDir root;
    QTemporaryDir crowd;
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
