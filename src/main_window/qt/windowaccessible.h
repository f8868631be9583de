#pragma once

#include <QAccessibleWidget>

// The window as assistive technology sees it: a dialog whose children are the controls the
// user can see; the hidden ones that only serve the search are left out.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window);

    // Makes every TunerakeMain answer with this interface, and its drive selector with its
    // own; once per process is enough.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<QWidget*> shownChildren() const;
};
