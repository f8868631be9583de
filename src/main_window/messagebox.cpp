#include "messagebox.h"

#include <QMessageBox>

void showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tunerake"), text, QMessageBox::Ok, parent);
    box.exec();
}
