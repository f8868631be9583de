#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

// The lists' names as Qt text: valid UTF-8 decodes as such; every other byte becomes the lone
// surrogate U+DC80+byte, so that encodeName gives back exactly the bytes read.
QString decodeName(QByteArrayView bytes);
QByteArray encodeName(QStringView name);
// A decoded name or path as people should read it.
QString displayName(QStringView name);

inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
