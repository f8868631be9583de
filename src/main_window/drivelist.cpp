/*
 * Builds the drive selector from the volumes' mount points and keeps the program's own selections
 * apart from the user's. setDrive sets writing_ around setCurrentIndex, so the index-change
 * handler does not emit userChanged, and then calls onChange itself. A user's pick reaches the
 * outside only through userChanged.
 */
#include "drivelist.h"

#include "folderlisting.h"
#include "tags_report/runerror.h"

DriveList::DriveList(const QStringList& roots, QWidget* parent) : QComboBox(parent) {
    for (const QString& root : roots) {
        if (roots_.size() == 24)
            break; // c to z
        // The letter follows the count so far: the first root gets c and the 24th gets z.
        const QChar letter(static_cast<char16_t>(u'c' + roots_.size()));
        roots_.append(root);
        addItem(QStringLiteral("%1: [%2]").arg(letter, root));
    }
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!writing_)
            emit userChanged();
    });
}

int DriveList::driveOf(const QString& path) const {
    const int named = findText(path);
    if (named >= 0)
        return named;
    return static_cast<int>(innermostRoot(roots_, path));
}

void DriveList::setDrive(const QString& path) {
    const int index = driveOf(path);
    if (index < 0)
        throw RunError(RunError::DeviceUnavailable,
                       QStringLiteral("「%1」を含むドライブがありません").arg(path).toStdString());
    if (index == currentIndex())
        return;
    writing_ = true;
    setCurrentIndex(index);
    writing_ = false;
    if (onChange)
        onChange();
}
