/*
 * Shared listing logic: the unreadable-folder error, ancestor tests on clean paths, the
 * case-ignoring name order, per-pattern file matches and the cache. FolderCache::entries reuses a
 * held listing during a search, or when one stat shows it unchanged. Otherwise it takes one from
 * the read-ahead source or reads the disc, then keeps only the listings of the new path and its
 * ancestors.
 */
#include "folderlisting.h"

#include "casefold.h"
#include "tags_report/codepage.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/pathseparator.h"
#include "tags_report/runerror.h"

#include <algorithm>
#include <cerrno>

RunError folderError(int err, const std::string& path) {
    const std::string subject =
        localized("フォルダー「" + CodePage::displayName(path) + "」を開けません",
                  "cannot open folder '" + CodePage::displayName(path) + "'");
    // A missing folder, or a file where a folder should be, is PathNotFound; other errors take
    // their kind from errno.
    if (err == ENOENT || err == ENOTDIR)
        return RunError(RunError::PathNotFound, subject + ": " + RunError::reasonText(err));
    return RunError::fromErrno(err, subject);
}

bool isAncestorOrSelf(const std::string& folder, const std::string& path) {
    if (!path.starts_with(folder))
        return false;
    // The match must end at a separator: "/music" holds "/music/a" but not "/musical"; a root like
    // "/" already ends in one.
    return path.size() == folder.size() || folder.ends_with(PathSeparator) ||
           path[folder.size()] == PathSeparator;
}

int innermostRoot(const std::vector<std::string>& roots, const std::string& path) {
    int best = -1;
    for (size_t i = 0; i < roots.size(); ++i) {
        // The longest holding root is the innermost: with "/" and "/mnt/usb", the path
        // "/mnt/usb/a" picks "/mnt/usb".
        if (isAncestorOrSelf(roots[i], path) &&
            (best < 0 || roots[i].size() > roots[static_cast<size_t>(best)].size()))
            best = static_cast<int>(i);
    }
    return best;
}

bool folderNameLess(const std::string& a, const std::string& b) {
    // Most names are ASCII: compare those letters here and leave the rest to the folded
    // comparison.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) {
            const std::u16string fa = foldedUnits(a), fb = foldedUnits(b);
            if (fa != fb)
                return fa < fb;
            return nameUnits(a) < nameUnits(b);
        }
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(x) != lower(y))
            return lower(x) < lower(y);
    }
    // When the names are equal ignoring case up to the shorter length, the shorter name comes
    // first; equal lengths fall back to bytes, so "B" precedes "b".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::shared_ptr<const std::vector<std::string>>
FolderEntries::filesMatching(const NamePattern& pattern) const {
    if (!matches_ || matchedPattern_ != pattern.text()) {
        // When every file matches, as in most music folders, the list itself is the answer.
        const bool all = std::all_of(files.begin(), files.end(), [&](const std::string& name) {
            return pattern.matches(name);
        });
        if (all) {
            // The aliasing constructor owns nothing, so callers must keep the entries alive as
            // long as they use the list.
            matches_ =
                std::shared_ptr<const std::vector<std::string>>(std::shared_ptr<void>(), &files);
        } else {
            auto some = std::make_shared<std::vector<std::string>>();
            for (const std::string& name : files) {
                if (pattern.matches(name))
                    some->push_back(name);
            }
            matches_ = std::move(some);
        }
        matchedPattern_ = pattern.text();
    }
    return matches_;
}

std::shared_ptr<const FolderEntries> FolderCache::release(const std::string& path) {
    const auto found = held_.find(path);
    if (found == held_.end())
        return nullptr;
    auto entries = std::move(found->second);
    held_.erase(found);
    return entries;
}

std::shared_ptr<const FolderEntries> FolderCache::entries(const std::string& path) {
    const auto found = held_.find(path);
    if (found != held_.end() && searching_)
        return found->second;
    // Outside a search, a held listing is reused only if it was settled when read and stillShows
    // finds the same identity and times.
    if (found != held_.end() && found->second->settled && stillShows(*found->second, path))
        return found->second;
    std::shared_ptr<const FolderEntries> fresh = source_ ? source_->take(path) : nullptr;
    if (!fresh) {
        fresh = readFolder(path);
        ++reads_;
    }
    // Only the new folder's ancestors can be asked for again soon.
    std::erase_if(held_, [&](const auto& item) { return !isAncestorOrSelf(item.first, path); });
    held_[path] = fresh;
    return fresh;
}
