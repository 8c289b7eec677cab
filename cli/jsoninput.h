#pragma once

// Prepares the JSON that a script gives apply, so that it is read as the script meant it or
// refused with the place of the fault.
//
// Calling sequence:
//
//     JsonInput input;
//     if (!input.read(bytes, &error)) ...          // not JSON text at all: say why
//     parse input.text() with QJsonDocument; on an error, report input.sourceOffset(offset)
//     if (firstDuplicateKey(input.text(), &key, &offset)) ...  // refuse it
//
// - read() accepts UTF-8 with or without its byte-order mark, and UTF-16 after its mark in either
//   byte order (PowerShell's `>` writes that). UTF-16 without a mark is refused with that reason
//   instead of being parsed into a puzzling error.
// - Offsets are reported in the bytes as given (sourceOffset()), whatever they were converted from.
// - firstDuplicateKey() finds a key that stands twice in one object, which QJsonDocument would
//   silently drop; call it only on text that parsed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orvanta::cli {

class JsonInput
{
public:
    // False, with the reason in `*error`, when the bytes cannot be JSON text.
    bool read(const QByteArray &bytes, QString *error);

    // The text as UTF-8.
    const QByteArray &text() const { return m_text; }
    // The offset in the bytes given of `offset` in text().
    qsizetype sourceOffset(qsizetype offset) const;

private:
    enum class Form { Utf8, Utf8WithMark, Utf16LittleEndian, Utf16BigEndian };
    QByteArray m_text;
    Form m_form = Form::Utf8;
};

// The first key that appears a second time in one object of `json` (text that QJsonDocument
// parsed), with the offset of its second appearance in `*offset`; false when no object repeats
// a key. Keys are compared after their escapes are decoded ("\u0061" is "a").
bool firstDuplicateKey(QByteArrayView json, QString *key, qsizetype *offset);

} // namespace orvanta::cli
