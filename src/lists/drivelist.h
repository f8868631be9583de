#pragma once

#include <functional>
#include <string>
#include <vector>

// The drive selector's state: one lettered drive per volume, "c: [/]", "d: [/home]", ... on
// Linux, the system's own drives on Windows ("c: [System]", "z: [\\server\share]").
class DriveList {
public:
    // `roots`: the volumes' mount points (systemVolumes()), lettered as driveTexts() letters
    // them. The first is selected.
    explicit DriveList(const std::vector<std::string>& roots);

    // The selected drive's text; empty when there are no drives.
    std::string drive() const;
    // The root folder of the selected drive.
    std::string root() const;
    const std::vector<std::string>& roots() const { return roots_; }
    // The drives' texts, in order: the letter, a colon and the mount point or the name.
    const std::vector<std::string>& texts() const { return texts_; }
    int listIndex() const { return index_; }

    // Selects the drive of `path`: the drive named by that text, or the one whose mount point
    // is the longest prefix of the path; where none holds it, its root becomes a drive of its
    // own at the end of the list (on Windows a network share no letter stands for). Raises
    // `onChange` before it returns, when the selected drive changed. Throws RunError when the
    // path has no root.
    void setDrive(const std::string& path);
    // The user picked the drive at `index`: selected without an event of its own, since the
    // window runs the change handler itself.
    void pick(int index);

    // The change event, raised synchronously from setDrive.
    std::function<void()> onChange;
    // The selection moved: the screen follows.
    std::function<void()> onShown;

private:
    int driveOf(const std::string& path) const;
    int addDriveOf(const std::string& path);

    std::vector<std::string> roots_;
    std::vector<std::string> texts_;
    int index_ = -1;
};
