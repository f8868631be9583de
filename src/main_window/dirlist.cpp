/*
 * Implements the directory list view. A list model shows a snapshot of the open folder's chain and
 * its subfolders, and a delegate indents each row by its depth. DirList keeps the lists' state
 * (path, entries, highlight) apart from what the view shows. setPath reads entries from the cache,
 * stages the follower, commits both and queues one view sync, which later copies the state into
 * the model with a single reset. The chain of folders above is rebuilt only when read, and user
 * input first completes a pending sync.
 */
#include "dirlist.h"

#include "filelist.h"
#include "qtnames.h"
#include "tags_report/runerror.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyledItemDelegate>

// Rows: the chain of open folders, then the subfolders. The model keeps its own snapshot, so
// the view can be brought up to date once per turn of the event loop instead of at every move.
class FolderRowsModel : public QAbstractListModel {
public:
    explicit FolderRowsModel(QObject* parent)
        : QAbstractListModel(parent),
          openIcon_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
          closedIcon_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)) {}

    // One reset per snapshot replaces row-by-row updates; the entries are shared, not copied.
    void show(QStringList chain, std::shared_ptr<const FolderEntries> entries) {
        beginResetModel();
        chain_ = std::move(chain);
        entries_ = std::move(entries);
        endResetModel();
    }
    int chainSize() const { return static_cast<int>(chain_.size()); }

    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid() || !entries_)
            return 0;
        // A chain of "/", "/home" and "/home/a" with two subfolders gives five rows.
        return chainSize() + static_cast<int>(entries_->subfolders.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int row = index.row();
        const bool open = row < chainSize();
        switch (role) {
        case Qt::DisplayRole: {
            if (!open)
                return displayName(entries_->subfolders.at(row - chainSize()));
            const QString& full = chain_.at(row);
            // The root row shows its whole path; the other chain rows show only their last
            // component.
            return displayName(row == 0 ? QStringView(full)
                                        : QStringView(full).sliced(full.lastIndexOf(u'/') + 1));
        }
        case Qt::DecorationRole:
            return open ? openIcon_ : closedIcon_;
        case Qt::UserRole: // depth, for the indentation
            // Chain rows indent by their position and subfolders one step past the last chain row:
            // with a chain of 3, subfolders have depth 3, or 24 units.
            return open ? row : chainSize();
        default:
            return {};
        }
    }

private:
    QIcon openIcon_;
    QIcon closedIcon_;
    QStringList chain_;
    std::shared_ptr<const FolderEntries> entries_;
};

namespace {

class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int Step = 8;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        // Shifts the item's left edge by Step per depth; sizeHint widens by the same amount so
        // text is not clipped.
        indented.rect.setLeft(option.rect.left() + Step * index.data(Qt::UserRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) +
               QSize(Step * index.data(Qt::UserRole).toInt(), 0);
    }
};

// path is taken to begin with root. With root "/" and path "/home/a", the chain is "/", "/home",
// "/home/a". A root without a trailing slash also skips the slash after it, and a path equal to
// the root gives just the root.
QStringList chainOf(const QString& root, const QString& path) {
    QStringList chain{root};
    qsizetype at = root.endsWith(u'/') ? root.size() : root.size() + 1;
    while (at < path.size()) {
        qsizetype next = path.indexOf(u'/', at);
        if (next < 0)
            next = path.size();
        chain.append(path.left(next));
        at = next + 1;
    }
    return chain;
}

// Whether an absolute path already reads as QDir::cleanPath would write it: the walk's own
// paths always do, and cleaning costs more than looking.
bool isCleanAbsolute(const QString& path) {
    const qsizetype n = path.size();
    // Rejects empty and relative paths and a trailing slash, except "/" itself.
    if (n == 0 || path[0] != u'/' || (n > 1 && path[n - 1] == u'/'))
        return false;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (path[i] != u'/')
            continue;
        const QChar next = path[i + 1];
        if (next == u'/')
            return false;
        if (next == u'.') {
            // Catches only whole "." or ".." components: "/.hidden" and "/..b" pass, since the
            // dots are not followed by "/" or the end.
            const qsizetype dots = i + 2 < n && path[i + 2] == u'.' ? 2 : 1;
            if (i + 1 + dots == n || path[i + 1 + dots] == u'/')
                return false; // "/." or "/.."
        }
    }
    return true;
}

QString childPath(const QString& folder, const QString& name) {
    // Avoids a double slash under a root ending in "/", such as "/".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

DirList::DirList(std::shared_ptr<FolderCache> cache, QWidget* parent)
    : QListView(parent), cache_(std::move(cache)), model_(new FolderRowsModel(this)) {
    setModel(model_);
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    connect(this, &QListView::doubleClicked, this, &DirList::openRequested);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    highlight_ = current.row() - model_->chainSize();
            });
}

DirList::~DirList() = default;

QString DirList::volumeRootOf(const QString& path) const {
    const qsizetype root = innermostRoot(volumeRoots_, path);
    // Falls back to "/" when no volume root contains the path.
    return root < 0 ? QStringLiteral("/") : volumeRoots_[root];
}

void DirList::setPath(const QString& path) {
    // Before any folder is open, a relative path is taken from the current folder: Path always
    // reads a full path.
    const QString target =
        isCleanAbsolute(path)
            ? path
            : QDir::cleanPath(path.startsWith(u'/')
                                  ? path
                                  : childPath(path_.isEmpty() ? QDir::currentPath() : path_, path));
    // The capacity check and the follower's staging come before any member changes, so a throw
    // from either leaves both lists where they were.
    auto entries = cache_->entries(target);
    if (entries->subfolders.size() > FileList::Capacity)
        throw RunError(RunError::OutOfMemory,
                       QStringLiteral("フォルダー「%1」のサブフォルダーが多すぎて一覧に入りません"
                                      "（%2 個まで）")
                           .arg(displayName(target))
                           .arg(FileList::Capacity)
                           .toStdString());
    FileList::Staged files;
    if (follower_)
        files = follower_->stage(target, entries);

    const bool changed = target != path_;
    // The chain is marked stale only when the folder changes; chain() rebuilds it when next read.
    if (changed) {
        chainRoot_ = volumeRootOf(target);
        chainStale_ = true;
    }
    path_ = target;
    entries_ = std::move(entries);
    // -1 highlights the open folder itself.
    highlight_ = -1;
    requestViewSync();
    if (follower_)
        follower_->show(std::move(files));
    if (changed && onChange) {
        // The change event's handler moves the file list where it already is: the folder
        // was read a moment ago.
        FileList::Following following(follower_);
        onChange();
    }
}

const QStringList& DirList::chain() const {
    if (chainStale_) {
        // Members are mutable so this const reader can rebuild and keep the chain.
        chain_ = chainOf(chainRoot_, path_);
        chainStale_ = false;
    }
    return chain_;
}

int DirList::listCount() const {
    return entries_ ? static_cast<int>(entries_->subfolders.size()) : 0;
}

QString DirList::list(int index) const {
    // Valid indexes run from minus the chain's length to listCount - 1.
    if (index < firstIndex() || index >= listCount())
        throw RunError::invalidIndex(index);
    // Negative indexes count back from the chain's end: -1 is the open folder, and with a chain of
    // 3, -3 is the volume root.
    if (index < 0)
        return chain().at(chain().size() + index);
    return childPath(path_, entries_->subfolders.at(index));
}

void DirList::setListIndex(int index) {
    if (index < firstIndex() || index >= listCount())
        throw RunError::invalidIndex(index);
    highlight_ = index;
    // While a sync is pending, the model still shows old rows; the sync sets the current row from
    // highlight_ instead.
    if (!syncPending_)
        setCurrentIndex(model_->index(index + model_->chainSize()));
}

void DirList::requestViewSync() {
    // Many moves before the event loop turns queue a single sync.
    if (syncPending_)
        return;
    syncPending_ = true;
    QMetaObject::invokeMethod(this, &DirList::syncView, Qt::QueuedConnection);
}

void DirList::syncView() {
    // Nobody sees the rows while the window does not draw; refreshView() brings them then.
    if (!syncPending_ || !updatesEnabled())
        return;
    syncPending_ = false;
    // Read before the reset, so anything the reset does to the current row cannot change the value
    // restored.
    const int highlight = highlight_;
    model_->show(chain(), entries_);
    // A highlight of -1 maps to row chainSize - 1, the open folder.
    setCurrentIndex(model_->index(highlight + model_->chainSize()));
}

// What the user does acts on rows that show the lists as they are.
void DirList::keyPressEvent(QKeyEvent* event) {
    // Brings the rows up to date first so the key acts on what the lists hold.
    syncView();
    QListView::keyPressEvent(event);
}

void DirList::mousePressEvent(QMouseEvent* event) {
    syncView();
    QListView::mousePressEvent(event);
}

void DirList::mouseDoubleClickEvent(QMouseEvent* event) {
    syncView();
    QListView::mouseDoubleClickEvent(event);
}

void DirList::keyboardSearch(const QString& search) {
    syncView();
    QListView::keyboardSearch(search);
}
