#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace orvanta {

// Text inside the configuration is code page 1251 bytes. These are the only conversions between
// those bytes and QString: the screen and the terminal decode, input and UTF-16 files encode.

QString fromCp1251(QByteArrayView bytes);

// Characters that code page 1251 cannot hold become '?'; *lossless tells whether there were any.
QByteArray toCp1251(QStringView text, bool *lossless = nullptr);

bool fitsCp1251(QStringView text);

// Where the first byte stands that is not part of well-formed UTF-8 (an overlong form, a
// surrogate and a number beyond U+10FFFF are not); -1 when every byte is.
qsizetype firstNonUtf8(QByteArrayView bytes);

} // namespace orvanta
