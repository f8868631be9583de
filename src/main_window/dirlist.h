#pragma once

#include "folderlisting.h"

#include <QListView>

#include <functional>
#include <memory>

class FileList;
class FolderRowsModel;

// The directory list: the open folder, the folders above it up to its volume's root, and the
// subfolders of the open folder. Index -1 is the open folder, -2 its parent and so on;
// 0 to ListCount-1 are the subfolders.
class DirList : public QListView {
    Q_OBJECT
public:
    explicit DirList(std::shared_ptr<FolderCache> cache, QWidget* parent = nullptr);
    ~DirList() override;

    // The file list that moves with this list, inside the same write of Path.
    void setFollower(FileList* files) { follower_ = files; }
    // Mount points of the volumes: the folders above the open one are shown up to its root.
    void setVolumeRoots(QStringList roots) { volumeRoots_ = std::move(roots); }

    QString path() const { return path_; }
    // Where the lists take their listings from.
    FolderCache& cache() { return *cache_; }
    // Opens `path` (relative paths are taken from the open folder). All or nothing: when this
    // list or the follower cannot be filled, neither moves and RunError is thrown. Raises
    // `onChange` before it returns, when the open folder changed.
    void setPath(const QString& path);

    int listCount() const;
    QString list(int index) const; // throws RunError for an index the list does not have
    int listIndex() const { return highlight_; }
    void setListIndex(int index);

    // The change event: raised synchronously from setPath; what it throws reaches the writer.
    std::function<void()> onChange;

    void keyboardSearch(const QString& search) override;
    // Brings the rows up to the lists' state now, if they lag behind.
    void refreshView() { syncView(); }

signals:
    // The second event: the user asks to open the highlighted entry.
    void openRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The view follows the lists once per turn of the event loop: a walk moves them far more
    // often than anyone can see.
    void requestViewSync();
    void syncView();
    int firstIndex() const { return -static_cast<int>(chain().size()); }
    const QStringList& chain() const;
    QString volumeRootOf(const QString& path) const;

    std::shared_ptr<FolderCache> cache_;
    FolderRowsModel* model_;
    FileList* follower_ = nullptr;
    QStringList volumeRoots_{QStringLiteral("/")};
    QString path_;
    QString chainRoot_; // the volume root of the open folder
    // The volume root down to the open folder, full paths; built when asked, since a walk
    // moves the list far more often than anything reads the folders above.
    mutable QStringList chain_;
    mutable bool chainStale_ = false;
    std::shared_ptr<const FolderEntries> entries_;
    int highlight_ = -1;
    bool syncPending_ = false;
};
