#pragma once

#include <windows.h>

class DirList;

// The directory list on the screen: the open folder, the folders above it and its subfolders,
// indented, in an owner-drawn list box. It follows the list only while the window draws: a walk
// moves the list far more often than anyone can see.
class DirListBox {
public:
    DirListBox(DirList& dirs, HWND box);

    HWND handle() const { return box_; }
    void setDrawing(bool on);
    // The user moved the highlight.
    void selectionChanged();
    // The height of a row at `dpi`.
    static int rowHeight(int dpi);
    void measure(MEASUREITEMSTRUCT& item, int dpi) const;
    void draw(const DRAWITEMSTRUCT& item, int dpi) const;

private:
    void fill();
    int chainSize() const;

    DirList& dirs_;
    HWND box_;
    bool drawing_ = true;
    bool stale_ = false; // moved while the window did not draw
};
