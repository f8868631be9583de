#pragma once

#include "folderlisting.h"
#include "namepattern.h"

#include <QListView>

#include <memory>

class QStringListModel;

// The file list: the files of one folder whose names match a pattern.
class FileList : public QListView {
    Q_OBJECT
public:
    // Lists hold at most this many entries.
    static constexpr int Capacity = 32767;

    explicit FileList(std::shared_ptr<FolderCache> cache, QWidget* parent = nullptr);

    // A folder read and matched, ready to be shown: lets the directory list move both lists
    // or neither.
    struct Staged {
        QString path;
        std::shared_ptr<const FolderEntries> entries;
        QStringList names;
    };
    // `entries`: the listing of `path`. Throws RunError when the list would overflow.
    Staged stage(const QString& path, std::shared_ptr<const FolderEntries> entries) const;
    void show(Staged staged);

    // While one lives, the list has just been moved by the directory list, and a write of
    // the same folder keeps what it shows.
    class Following {
    public:
        explicit Following(FileList* list) : list_(list) {
            if (list_)
                list_->following_ = true;
        }
        ~Following() {
            if (list_)
                list_->following_ = false;
        }
        Following(const Following&) = delete;
        Following& operator=(const Following&) = delete;

    private:
        FileList* list_;
    };

    QString path() const { return path_; }
    void setPath(const QString& path); // throws RunError; the list keeps its folder then
    QString pattern() const { return pattern_.text(); }
    void setPattern(const QString& pattern); // throws RunError; the list keeps its pattern then

    int listCount() const { return static_cast<int>(names_.size()); }
    QString list(int index) const; // throws RunError for an index outside the list

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QStringList matching(const QString& path, const FolderEntries& entries,
                                const NamePattern& pattern);
    void showNames(QStringList names);

    std::shared_ptr<FolderCache> cache_;
    QStringListModel* model_;
    QString path_;
    NamePattern pattern_;
    std::shared_ptr<const FolderEntries> entries_;
    QStringList names_;
    bool following_ = false;
};
