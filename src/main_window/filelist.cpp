/*
 * Shows the files of one folder whose names match a pattern, taking listings from a shared
 * FolderCache. Reading and matching happen in stage(), which can throw, before show() assigns
 * anything, so a failure leaves path, entries and names as they were. setPattern keeps the same
 * order. The model gets the names only while the view is visible, and showEvent fills it when the
 * view appears.
 */
#include "filelist.h"

#include "qtnames.h"
#include "tags_report/runerror.h"

#include <QStringListModel>

FileList::FileList(std::shared_ptr<FolderCache> cache, QWidget* parent)
    : QListView(parent), cache_(std::move(cache)), model_(new QStringListModel(this)) {
    setModel(model_);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
}

QStringList FileList::matching(const QString& path, const FolderEntries& entries,
                               const NamePattern& pattern) {
    QStringList names = entries.filesMatching(pattern);
    if (names.size() > Capacity)
        throw RunError(RunError::OutOfMemory,
                       QStringLiteral("フォルダー「%1」の該当ファイルが多すぎて一覧に入りません"
                                      "（%2 個まで）")
                           .arg(displayName(path))
                           .arg(Capacity)
                           .toStdString());
    return names;
}

FileList::Staged FileList::stage(const QString& path,
                                 std::shared_ptr<const FolderEntries> entries) const {
    QStringList names = matching(path, *entries, pattern_);
    return Staged{path, std::move(entries), std::move(names)};
}

void FileList::show(Staged staged) {
    path_ = std::move(staged.path);
    entries_ = std::move(staged.entries);
    showNames(std::move(staged.names));
}

void FileList::setPath(const QString& path) {
    // While a Following object lives, a request for the folder already shown is skipped, so the
    // names staged by the directory list stay and the folder is not read again.
    if (following_ && path == path_)
        return;
    show(stage(path, cache_->entries(path)));
}

void FileList::setPattern(const QString& pattern) {
    NamePattern next(pattern);
    // The folder as it is now: files may have come or gone since it was opened.
    auto entries = path_.isEmpty() ? entries_ : cache_->entries(path_);
    QStringList names = entries ? matching(path_, *entries, next) : QStringList();
    pattern_ = std::move(next);
    entries_ = std::move(entries);
    showNames(std::move(names));
}

void FileList::showNames(QStringList names) {
    names_ = std::move(names);
    // Hidden while a search runs: the model is only filled when someone can see it.
    if (isVisible())
        model_->setStringList(names_);
    else if (model_->rowCount() != 0)
        model_->setStringList({});
}

QString FileList::list(int index) const {
    if (index < 0 || index >= listCount())
        throw RunError::invalidIndex(index);
    return names_.at(index);
}

void FileList::showEvent(QShowEvent* event) {
    model_->setStringList(names_);
    QListView::showEvent(event);
}
