#include "drivelist.h"

#include "folderlisting.h"
#include "tags_report/codepage.h"
#include "tags_report/runerror.h"

#include <algorithm>

DriveList::DriveList(const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (roots_.size() == 24)
            break; // c to z
        const char letter = static_cast<char>('c' + roots_.size());
        roots_.push_back(root);
        texts_.push_back(std::string(1, letter) + ": [" + root + "]");
    }
    if (!roots_.empty())
        index_ = 0;
}

std::string DriveList::drive() const {
    return index_ < 0 ? std::string() : texts_[static_cast<size_t>(index_)];
}

std::string DriveList::root() const {
    return index_ < 0 ? std::string() : roots_[static_cast<size_t>(index_)];
}

int DriveList::driveOf(const std::string& path) const {
    const auto named = std::find(texts_.begin(), texts_.end(), path);
    if (named != texts_.end())
        return static_cast<int>(named - texts_.begin());
    return innermostRoot(roots_, path);
}

void DriveList::setDrive(const std::string& path) {
    const int index = driveOf(path);
    if (index < 0)
        throw RunError(RunError::DeviceUnavailable,
                       "「" + CodePage::displayName(path) + "」を含むドライブがありません");
    if (index == index_)
        return;
    index_ = index;
    if (onShown)
        onShown();
    if (onChange)
        onChange();
}

void DriveList::pick(int index) {
    if (index >= 0 && index < static_cast<int>(roots_.size()))
        index_ = index;
}
