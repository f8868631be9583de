#pragma once

#include <QString>

// Where the tag reader shows what it read.
class TagView {
public:
    virtual ~TagView() = default;
    // The file at `path` could not be opened: its path takes the machine name's place.
    virtual void showOpenFailure(const QString& path) = 0;
    // The three tag captions of the file just read.
    virtual void showTagCaptions(const QString& title, const QString& artist,
                                 const QString& comment) = 0;
};
