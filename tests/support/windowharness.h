// A real window on drives of our own, whose end of process and message boxes are recorded
// instead of ending the test or waiting for a click.
#pragma once

#include "lists/dirlist.h"
#include "lists/drivelist.h"
#include "lists/filelist.h"
#include "main_window/qt/messagebox.h"
#include "main_window/qt/dirlistview.h"
#include "main_window/qt/drivelistview.h"
#include "main_window/qt/filelistview.h"
#include "main_window/qt/qtnames.h"
#include "main_window/qt/tunerakewindow.h"
#include "mp3builder.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct WindowHarness {
    explicit WindowHarness(const QStringList& driveRoots) {
        setMessageHook([this](const QString& text) { messages.append(text); });
        std::vector<std::string> roots;
        for (const QString& root : driveRoots)
            roots.push_back(encodeName(root).toStdString());
        window = std::make_unique<TunerakeWindow>(roots);
        window->behaviour().setProcessEnd([this](int code) { endCodes.append(code); });
    }
    ~WindowHarness() { setMessageHook({}); }
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    std::unique_ptr<TunerakeWindow> window;
    QList<int> endCodes;
    QStringList messages;
};

// An MP3 file with an ID3v2.3 tag holding title, artist and comment.
inline void writeTaggedMp3(const QString& path, const std::string& title,
                           const std::string& artist = "Artist",
                           const std::string& comment = "Comment") {
    mp3::writeFile(QFile::encodeName(path).toStdString(),
                   mp3::id3v2(3, {mp3::text("TIT2", mp3::Enc::Utf16, title),
                                  mp3::text("TPE1", mp3::Enc::Utf16, artist),
                                  mp3::comment(mp3::Enc::Utf16, "", comment)}) +
                       mp3::frames(4));
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A report's rows, after its five header lines, without their line ends.
inline QList<QByteArray> reportRows(const QByteArray& report) {
    QList<QByteArray> lines = report.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines.mid(5);
}

// A path for the lists, and back.
inline std::string sys(const QString& path) {
    return encodeName(path).toStdString();
}
inline QString qs(const std::string& path) {
    return decodeName(QByteArray::fromStdString(path));
}
