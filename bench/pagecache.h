// Makes a tree cold before a timed run, by the strongest means this machine allows, and checks
// that it worked.
#pragma once

#include <string>
#include <vector>

class PageCache {
public:
    enum class Method {
        None,       // nothing worked: no cold run
        DropCaches, // the whole page cache, dentries and inodes (root only)
        Fadvise,    // the pages of each file and folder of the tree; names and inodes stay
    };

    // Finds the first method, among those allowed, that leaves none of the sample files with
    // a page in memory. The sample: files of the tree, read here first.
    PageCache(const std::string& root, const std::vector<std::string>& sample, bool allowDrop);

    Method method() const { return method_; }
    // One line: what a cold run does here, or why there is none.
    const std::string& description() const { return description_; }

    // Empties the cache by the chosen method; false when it failed this time.
    bool evict() const;

    // Pages of the file in memory, -1 when that cannot be told.
    static long residentPages(const std::string& path);

private:
    bool evictBy(Method m, std::string& error) const;
    long residentSample() const;

    std::string root_;
    std::vector<std::string> sample_;
    Method method_ = Method::None;
    std::string description_;
};
