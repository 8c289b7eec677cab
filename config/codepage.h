#pragma once

// Converts between code page 1251, the encoding of all text in a configuration file, and Qt's
// UTF-16 strings or UTF-8. No other code converts these bytes: the screen and the terminal
// decode through here, and typed input and UTF-16 or UTF-8 files are encoded through here.
//
// - Decoding never fails: every byte decodes to one character (byte 0x98, which has none in code
//   page 1251, decodes to U+0098 as Windows does, so it is written back unchanged).
// - Encoding cannot fail either, but it can lose text: a character that code page 1251 cannot hold
//   becomes '?', and the caller is told (`*lossless`, or the `replaced` callback) so it can
//   report the loss. fitsCp1251() asks before anything is encoded.
// - Bytes that are not well-formed UTF-8 are reported by their offset, never guessed at.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace orvanta {

// The byte-order marks that may open a UTF-8 or a UTF-16 text, the same for every reader.
inline constexpr QByteArrayView kUtf8Mark = "\xEF\xBB\xBF";
inline constexpr QByteArrayView kUtf16LittleEndianMark = "\xFF\xFE";
inline constexpr QByteArrayView kUtf16BigEndianMark = "\xFE\xFF";

QString fromCp1251(QByteArrayView bytes);
// The same text as UTF-8, converted straight from the bytes without a QString, for printing.
QByteArray cp1251ToUtf8(QByteArrayView bytes);

// Characters that code page 1251 cannot hold become '?'; *lossless is false if there were any.
QByteArray toCp1251(QStringView text, bool *lossless = nullptr);

bool fitsCp1251(QStringView text);

// The offset of the first byte that is not part of well-formed UTF-8, or -1 if all of them are.
// Overlong forms, encoded surrogates and code points beyond U+10FFFF count as not well-formed.
qsizetype firstNonUtf8(QByteArrayView bytes);

// Converts UTF-8 to code page 1251 with the same rules as toCp1251(), stopping at the first byte
// that is not well-formed UTF-8: *notUtf8At is that byte's offset in `utf8`, or -1 if there is
// none. Each character that becomes '?' is passed to `replaced` with its offset in the result.
QByteArray utf8ToCp1251(QByteArrayView utf8, qsizetype *notUtf8At,
                        const std::function<void(qsizetype, char32_t)> &replaced);

} // namespace orvanta
