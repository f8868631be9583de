#pragma once

#include <QAccessibleWidget>

class QComboBox;

// The drive selector for assistive technology: named for what it picks, the selected drive as
// its value. (Qt names a combo box on Linux by its current text, which says nothing of its
// purpose.)
class DriveListAccessible : public QAccessibleWidget {
public:
    explicit DriveListAccessible(QComboBox* drives);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QComboBox* drives() const;
};
