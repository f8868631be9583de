#include "dirlistview.h"

#include "lists/dirlist.h"
#include "tags_report/codepage.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

QString shown(std::string_view name) {
    return QString::fromStdString(CodePage::displayName(name));
}

} // namespace

// Rows: the chain of open folders, then the subfolders. The model keeps its own snapshot, so
// the view can be brought up to date once per turn of the event loop instead of at every move.
class FolderRowsModel : public QAbstractListModel {
public:
    explicit FolderRowsModel(QObject* parent)
        : QAbstractListModel(parent),
          openIcon_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
          closedIcon_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)) {}

    void show(std::vector<std::string> chain, std::shared_ptr<const FolderEntries> entries) {
        beginResetModel();
        chain_ = std::move(chain);
        entries_ = std::move(entries);
        endResetModel();
    }
    int chainSize() const { return static_cast<int>(chain_.size()); }

    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid() || !entries_)
            return 0;
        return chainSize() + static_cast<int>(entries_->subfolders.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int row = index.row();
        const bool open = row < chainSize();
        switch (role) {
        case Qt::DisplayRole: {
            if (!open)
                return shown(entries_->subfolders.at(static_cast<size_t>(row - chainSize())));
            const std::string& full = chain_.at(static_cast<size_t>(row));
            return shown(row == 0 ? std::string_view(full)
                                  : std::string_view(full).substr(full.rfind('/') + 1));
        }
        case Qt::DecorationRole:
            return open ? openIcon_ : closedIcon_;
        case Qt::UserRole: // depth, for the indentation
            return open ? row : chainSize();
        default:
            return {};
        }
    }

private:
    QIcon openIcon_;
    QIcon closedIcon_;
    std::vector<std::string> chain_;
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
        indented.rect.setLeft(option.rect.left() + Step * index.data(Qt::UserRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) +
               QSize(Step * index.data(Qt::UserRole).toInt(), 0);
    }
};

} // namespace

DirListView::DirListView(DirList& dirs, QWidget* parent)
    : QListView(parent), dirs_(dirs), model_(new FolderRowsModel(this)) {
    setModel(model_);
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    // Cut in the middle: names that share their start ("Program Files", "Program Files (x86)")
    // must not look the same, as they would with the end cut.
    setTextElideMode(Qt::ElideMiddle);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    connect(this, &QListView::doubleClicked, this, &DirListView::openRequested);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    dirs_.takeHighlight(current.row() - model_->chainSize());
            });
    dirs_.onMoved = [this] { requestViewSync(); };
    dirs_.onHighlight = [this] {
        if (!syncPending_)
            setCurrentIndex(model_->index(dirs_.listIndex() + model_->chainSize()));
    };
}

DirListView::~DirListView() = default;

void DirListView::requestViewSync() {
    if (syncPending_)
        return;
    syncPending_ = true;
    QMetaObject::invokeMethod(this, &DirListView::syncView, Qt::QueuedConnection);
}

void DirListView::syncView() {
    // Nobody sees the rows while the window does not draw; refreshView() brings them then.
    if (!syncPending_ || !updatesEnabled())
        return;
    syncPending_ = false;
    const int highlight = dirs_.listIndex();
    model_->show(dirs_.chain(), dirs_.entries());
    setCurrentIndex(model_->index(highlight + model_->chainSize()));
}

// What the user does acts on rows that show the lists as they are.
void DirListView::keyPressEvent(QKeyEvent* event) {
    syncView();
    QListView::keyPressEvent(event);
}

void DirListView::mousePressEvent(QMouseEvent* event) {
    syncView();
    QListView::mousePressEvent(event);
}

void DirListView::mouseDoubleClickEvent(QMouseEvent* event) {
    syncView();
    QListView::mouseDoubleClickEvent(event);
}

void DirListView::keyboardSearch(const QString& search) {
    syncView();
    QListView::keyboardSearch(search);
}
