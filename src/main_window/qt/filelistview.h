#pragma once

#include <QListView>

class FileList;
class QStringListModel;

// The file list on the screen. Hidden while a search runs: its rows are only filled when
// someone can see them.
class FileListView : public QListView {
    Q_OBJECT
public:
    FileListView(FileList& files, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showNames();

    FileList& files_;
    QStringListModel* model_;
};
