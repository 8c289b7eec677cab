#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace orvanta {

// Text inside the configuration is code page 1251 bytes. These are the only conversions between
// those bytes and QString: the screen and the terminal decode, input and UTF-16 files encode.

QString fromCp1251(QByteArrayView bytes);
// The same text as UTF-8, made straight from the bytes, for what is printed.
QByteArray cp1251ToUtf8(QByteArrayView bytes);

// Characters that code page 1251 cannot hold become '?'; *lossless tells whether there were any.
QByteArray toCp1251(QStringView text, bool *lossless = nullptr);

bool fitsCp1251(QStringView text);

// Where the first byte stands that is not part of well-formed UTF-8 (an overlong form, a
// surrogate and a number beyond U+10FFFF are not); -1 when every byte is.
qsizetype firstNonUtf8(QByteArrayView bytes);

// UTF-8 in code page 1251 as toCp1251() gives UTF-16, up to the first byte that is not UTF-8:
// *notUtf8At is its offset in `utf8`, -1 when every byte is. Each character that becomes '?' goes
// to `replaced` with its offset in the result.
QByteArray utf8ToCp1251(QByteArrayView utf8, qsizetype *notUtf8At,
                        const std::function<void(qsizetype, char32_t)> &replaced);

} // namespace orvanta
