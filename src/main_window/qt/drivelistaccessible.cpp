/*
 * Gives the drive combo box its own accessible face. Its value is the selected drive's text, and
 * it adds a show-menu action that opens the drop-down. Every other text and action falls through
 * to Qt's widget defaults.
 */
#include "drivelistaccessible.h"

#include <QComboBox>

DriveListAccessible::DriveListAccessible(QComboBox* drives)
    : QAccessibleWidget(drives, QAccessible::ComboBox) {}

QComboBox* DriveListAccessible::drives() const {
    return static_cast<QComboBox*>(widget());
}

QString DriveListAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return drives()->currentText();
    return QAccessibleWidget::text(t);
}

QStringList DriveListAccessible::actionNames() const {
    // The show-menu action is listed first, ahead of the widget's own actions.
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
}

void DriveListAccessible::doAction(const QString& actionName) {
    if (actionName == showMenuAction())
        drives()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}
