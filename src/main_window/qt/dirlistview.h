#pragma once

#include <QListView>

#include <memory>
#include <string>
#include <vector>

class DirList;
class FolderRowsModel;

// The directory list on the screen: the open folder, the folders above it (indented) and its
// subfolders. It follows the list once per turn of the event loop: a walk moves the list far
// more often than anyone can see.
class DirListView : public QListView {
    Q_OBJECT
public:
    DirListView(DirList& dirs, QWidget* parent = nullptr);
    ~DirListView() override;

    void keyboardSearch(const QString& search) override;
    // Brings the rows up to the list's state now, if they lag behind.
    void refreshView() { syncView(); }

signals:
    // The second event: the user asks to open the highlighted entry.
    void openRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void requestViewSync();
    void syncView();

    DirList& dirs_;
    FolderRowsModel* model_;
    bool syncPending_ = false;
};
