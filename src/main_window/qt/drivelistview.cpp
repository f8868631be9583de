/*
 * Mirrors a DriveList in a combo box: the list moves the selection, and the user's picks move the
 * list.
 */
#include "drivelistview.h"

#include "lists/drivelist.h"
#include "tags_report/codepage.h"

DriveListView::DriveListView(DriveList& drives, QWidget* parent)
    : QComboBox(parent), drives_(drives) {
    for (const std::string& text : drives_.texts())
        addItem(QString::fromStdString(CodePage::displayName(text)));
    drives_.onShown = [this] {
        // Marks this index change as the list's own, so the handler below neither picks again nor
        // emits userChanged.
        writing_ = true;
        setCurrentIndex(drives_.listIndex());
        writing_ = false;
    };
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (writing_)
            return;
        drives_.pick(index);
        emit userChanged();
    });
}
