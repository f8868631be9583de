#pragma once

#include "folderlisting.h"
#include "namepattern.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The file list's state: the files of one folder whose names match a pattern.
class FileList {
public:
    // Lists hold at most this many entries.
    static constexpr int Capacity = 32767;

    explicit FileList(std::shared_ptr<FolderCache> cache);

    // A folder read and matched, ready to be shown: lets the directory list move both lists
    // or neither.
    struct Staged {
        std::string path;
        std::shared_ptr<const FolderEntries> entries;
        std::shared_ptr<const std::vector<std::string>> names;
    };
    // `entries`: the listing of `path`. Throws RunError when the list would overflow.
    Staged stage(const std::string& path, std::shared_ptr<const FolderEntries> entries) const;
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

    const std::string& path() const { return path_; }
    void setPath(const std::string& path); // throws RunError; the list keeps its folder then
    const std::string& pattern() const { return pattern_.text(); }
    // `pattern`: UTF-8. Throws RunError; the list keeps its pattern then.
    void setPattern(const std::string& pattern);

    int listCount() const { return static_cast<int>(names().size()); }
    // The name at `index`, as the system spells it; throws RunError for an index outside.
    const std::string& list(int index) const;
    const std::vector<std::string>& names() const { return names_ ? *names_ : empty_; }

    // The names changed: the screen follows.
    std::function<void()> onShown;

private:
    static std::shared_ptr<const std::vector<std::string>>
    matching(const std::string& path, const FolderEntries& entries, const NamePattern& pattern);

    std::shared_ptr<FolderCache> cache_;
    std::string path_;
    NamePattern pattern_;
    std::shared_ptr<const FolderEntries> entries_;
    // Where every file matches, held by entries_.
    std::shared_ptr<const std::vector<std::string>> names_;
    static const std::vector<std::string> empty_;
    bool following_ = false;
};
