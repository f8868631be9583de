/*
 * Shows a FileList's names through a string model, refilled whenever the list reports it was shown
 * and whenever the view appears.
 */
#include "filelistview.h"

#include "lists/filelist.h"
#include "tags_report/codepage.h"

#include <QStringListModel>

FileListView::FileListView(FileList& files, QWidget* parent)
    : QListView(parent), files_(files), model_(new QStringListModel(this)) {
    setModel(model_);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    files_.onShown = [this] { showNames(); };
}

void FileListView::showNames() {
    // While hidden, the rows are emptied instead of filled, and showEvent fills them once the view
    // appears.
    if (!isVisible()) {
        if (model_->rowCount() != 0)
            model_->setStringList({});
        return;
    }
    QStringList names;
    names.reserve(files_.listCount());
    for (const std::string& name : files_.names())
        names.append(QString::fromStdString(CodePage::displayName(name)));
    model_->setStringList(names);
}

void FileListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    showNames();
}
