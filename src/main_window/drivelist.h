#pragma once

#include <QComboBox>

#include <functional>

// The drive selector: one lettered drive per volume, "c: [/]", "d: [/home]", ...
class DriveList : public QComboBox {
    Q_OBJECT
public:
    // `roots`: the volumes' mount points, the root file system first; they get the letters
    // c to z in that order. Drive c is selected.
    explicit DriveList(const QStringList& roots, QWidget* parent = nullptr);

    QString drive() const { return currentText(); }
    // The root folder of the selected drive.
    QString root() const { return roots_.value(currentIndex()); }
    const QStringList& roots() const { return roots_; }
    // Selects the drive of `path`: the drive named by that text, or the one whose mount point
    // is the longest prefix of the path. Raises `onChange` before it returns, when the
    // selected drive changed. Throws RunError when no drive holds the path.
    void setDrive(const QString& path);

    // The change event: raised synchronously from setDrive, and when the user picks a drive
    // (then through `userChanged`, since nothing may be thrown into Qt's event dispatch).
    std::function<void()> onChange;

signals:
    void userChanged();

private:
    int driveOf(const QString& path) const;

    QStringList roots_;
    bool writing_ = false;
};
