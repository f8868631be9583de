#include "messagebox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>

namespace {

std::function<void(const QString&)>& messageHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// The width the text is wrapped to: about what Qt's own box keeps to, so that the box stays
// well inside the screen.
int textWidth(const QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    return std::max(160, std::min(500, screenWidth / 2));
}

// A quoted full path longer than two lines loses the middle of its folders; the file's own
// name stays whole.
QString elidePaths(const QString& text, const QFontMetrics& metrics, int width) {
    static const QRegularExpression quotedPath(QStringLiteral("「(/[^」]*)」"));
    QString result;
    qsizetype done = 0;
    for (auto matches = quotedPath.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        const QString path = match.captured(1);
        const qsizetype nameStart = path.lastIndexOf(u'/');
        result += QStringView(text).sliced(done, match.capturedStart(1) - done);
        result += metrics.elidedText(path.left(nameStart), Qt::ElideMiddle, 2 * width);
        result += QStringView(path).sliced(nameStart);
        done = match.capturedEnd(1);
    }
    if (done == 0)
        return text;
    result += QStringView(text).sliced(done);
    return result;
}

// Lines no wider than `width`, broken between words where there are any, else anywhere: a
// path or a long name has no blank to break at.
QString wrap(const QString& text, const QFont& font, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(u' ')) // the blank a line was broken at
                piece.chop(1);
            lines.append(std::move(piece));
        }
        layout.endLayout();
        if (lines.size() == before)
            lines.append(QString());
    }
    return lines.join(u'\n');
}

} // namespace

void setMessageHook(std::function<void(const QString&)> hook) {
    messageHook() = std::move(hook);
}

void showMessage(QWidget* parent, const QString& text) {
    if (messageHook()) {
        messageHook()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tunerake"), QString(), QMessageBox::Ok,
                    parent);
    // Messages quote names, paths and tag texts, which may look like markup.
    box.setTextFormat(Qt::PlainText);
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFont font = label ? label->font() : box.font();
    const int width = textWidth(parent);
    box.setText(wrap(elidePaths(text, QFontMetrics(font), width), font, width));
    box.exec();
}
