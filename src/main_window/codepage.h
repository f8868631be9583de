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

    // Characters the page cannot hold become "?".
    QByteArray fromUnicode(QStringView text) const;
    QString toUnicode(QByteArrayView bytes) const;

private:
    struct Converters;
    explicit CodePage(int number);
    int number_;
    std::shared_ptr<Converters> converters_;
};
