#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The system's 8-bit code page: what the report and our MP3 library speak.
// UTF-8 on Linux; code page 932 can be had explicitly, so Japanese behaviour is testable anywhere.
class CodePage {
public:
    static CodePage system();
    static CodePage cp932();

    int number() const { return number_; } // 65001 or 932

    // Characters the page cannot hold become "?". An escaped byte of a name (see decodeName)
    // becomes that byte again in every page: a path must name the same file.
    QByteArray fromUnicode(QStringView text) const;
    QString toUnicode(QByteArrayView bytes) const;

    // File names are bytes. Valid UTF-8 decodes as such; every other byte becomes the lone
    // surrogate U+DC80+byte, so encodeName gives back exactly the bytes read.
    static QString decodeName(QByteArrayView bytes);
    static QByteArray encodeName(QStringView name);
    // A decoded name or path as people should read it. A part of the path that holds
    // escaped bytes shows as Shift-JIS when its bytes are Japanese text in code page 932 (the
    // tag reader's test), otherwise each escaped byte shows as U+FFFD.
    static QString displayName(QStringView name);

private:
    struct Converters;
    explicit CodePage(int number);
    int number_;
    std::shared_ptr<Converters> converters_;
};
