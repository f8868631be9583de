#pragma once

#include <QString>

// A file-name pattern such as "*.MP3": "*" stands for any run of characters, "?" for one;
// letter case is ignored.
class NamePattern {
public:
    explicit NamePattern(const QString& pattern = QString());
    const QString& text() const { return text_; }
    bool matches(QStringView name) const;

private:
    QString text_;
    QString folded_;
    bool suffixOnly_; // one leading "*", then plain characters
};
