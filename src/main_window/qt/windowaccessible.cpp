/*
 * Registers an accessibility factory that answers for TunerakeWindow with a dialog listing only
 * its visible child widgets, and for DriveListView with DriveListAccessible. Other classes get
 * Qt's own interfaces.
 */
#include "windowaccessible.h"

#include "drivelistaccessible.h"

#include <QAccessible>
#include <QComboBox>
#include <QWidget>

namespace {

QAccessibleInterface* windowFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    // Matched by exact class name; any other class returns nullptr so Qt falls back to its
    // defaults.
    if (className == QLatin1String("TunerakeWindow"))
        return new WindowAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("DriveListView"))
        return new DriveListAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

WindowAccessible::WindowAccessible(QWidget* window)
    : QAccessibleWidget(window, QAccessible::Dialog) {}

void WindowAccessible::install() {
    // The function-local static runs the registration once, however many windows call install.
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    (void)installed;
}

// Filtered afresh on every call, so a control hidden later drops out of the count and the indexes
// at once.
QList<QWidget*> WindowAccessible::shownChildren() const {
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden())
            shown.append(child);
    }
    return shown;
}

int WindowAccessible::childCount() const {
    return static_cast<int>(shownChildren().size());
}

QAccessibleInterface* WindowAccessible::child(int index) const {
    const QList<QWidget*> shown = shownChildren();
    // An index outside the shown children gives nullptr.
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index])
                                              : nullptr;
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    // A child whose object is not among the shown widgets gives -1 from indexOf.
    return static_cast<int>(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
}
