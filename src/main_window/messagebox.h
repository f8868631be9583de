#pragma once

#include <QString>

class QWidget;

// The program's message box: OK button only, titled with the program's name.
void showMessage(QWidget* parent, const QString& text);
