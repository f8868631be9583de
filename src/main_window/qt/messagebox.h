#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's message box: OK button only, titled with the program's name.
void showMessage(QWidget* parent, const QString& text);

// Tests take the messages instead of a modal box; an empty function restores the box.
void setMessageHook(std::function<void(const QString&)> hook);
