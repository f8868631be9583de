#pragma once

#include <QComboBox>

class DriveList;

// The drive selector on the screen: shows a DriveList and forwards the user's picks.
class DriveListView : public QComboBox {
    Q_OBJECT
public:
    DriveListView(DriveList& drives, QWidget* parent = nullptr);

signals:
    // The user picked a drive; the list already holds it.
    void userChanged();

private:
    DriveList& drives_;
    bool writing_ = false;
};
