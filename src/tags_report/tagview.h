#pragma once

#include "main_window/codepage.h"

#include <QByteArrayView>
#include <QString>

#include <array>

// Where the tag reader shows what it read.
class TagView {
public:
    virtual ~TagView() = default;
    // The file at `path` could not be opened: its path takes the machine name's place.
    virtual void showOpenFailure(const QString& path) = 0;
    // The tag texts of the file just read, as the MP3 library gave them in `page`.
    virtual void showTags(const CodePage& page, QByteArrayView title, QByteArrayView artist,
                          QByteArrayView comment) = 0;
};

// The three tag captions: "Title ", "Artist " and "Comment ", each followed by its text.
std::array<QString, 3> tagCaptions(const CodePage& page, QByteArrayView title,
                                   QByteArrayView artist, QByteArrayView comment);
