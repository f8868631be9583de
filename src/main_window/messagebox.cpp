/*
 * Shows a message in a modal box with only an OK button. If a hook was set with setMessageHook,
 * the text goes to the hook instead and no box opens.
 */
#include "messagebox.h"

#include <QMessageBox>

namespace {
std::function<void(const QString&)>& messageHook() {
    static std::function<void(const QString&)> hook;
    return hook;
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
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tunerake"), text, QMessageBox::Ok, parent);
    box.exec();
}
