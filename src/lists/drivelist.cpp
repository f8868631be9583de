/*
 * Keeps the drives' roots and their texts side by side, with index_ as the selected drive or -1. A
 * path is matched first against the texts exactly, then against the roots by innermostRoot. A path
 * on no known drive has its cleaned root appended as a new drive, when driveTexts gives it a text.
 * setDrive raises onShown and then onChange only when the selection moved, while pick moves it
 * silently.
 */
#include "drivelist.h"

#include "folderlisting.h"
#include "folderpath.h"
#include "tags_report/codepage.h"
#include "tags_report/messagelanguage.h"
#include "tags_report/runerror.h"
#include "volumes.h"

#include <algorithm>
#include <cstddef>

DriveList::DriveList(const std::vector<std::string>& roots) : texts_(driveTexts(roots)) {
    // Only as many roots are kept as there are texts, so index i names the same drive in both
    // vectors.
    roots_.assign(roots.begin(), roots.begin() + static_cast<std::ptrdiff_t>(texts_.size()));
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

// Returns -1 when the path has no root or driveTexts gives none for it; nothing is appended then.
int DriveList::addDriveOf(const std::string& path) {
    const size_t length = rootLength(path);
    if (length == 0)
        return -1;
    const std::string root = cleanRoot(std::string_view(path).substr(0, length));
    const std::vector<std::string> text = driveTexts({root});
    if (text.empty())
        return -1;
    roots_.push_back(root);
    texts_.push_back(text.front());
    return static_cast<int>(roots_.size()) - 1;
}

void DriveList::setDrive(const std::string& path) {
    int index = driveOf(path);
    if (index < 0)
        index = addDriveOf(path);
    if (index < 0)
        throw RunError(
            RunError::DeviceUnavailable,
            localized("「" + CodePage::displayName(path) + "」を含むドライブがありません",
                      "no drive holds '" + CodePage::displayName(path) + "'"));
    // Selecting the drive already selected raises no event.
    if (index == index_)
        return;
    index_ = index;
    if (onShown)
        onShown();
    if (onChange)
        onChange();
}

// An index outside the list is ignored.
void DriveList::pick(int index) {
    if (index >= 0 && index < static_cast<int>(roots_.size()))
        index_ = index;
}
