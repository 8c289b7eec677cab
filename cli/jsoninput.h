#pragma once

// What a script hands apply as JSON, read as it was meant or refused with the place.
//
// - jsonText() turns the bytes into the UTF-8 text that QJsonDocument parses: UTF-8 with or
//   without its mark, and UTF-16 behind its mark in either byte order (PowerShell's `>` writes
//   that). UTF-16 without a mark is refused as such, not parsed into a puzzling error.
// - Offsets are told in the bytes as given (sourceOffset()), whatever the text was converted from.
// - firstDuplicateKey() finds a key that stands twice in one object, which QJsonDocument
//   would drop without a word; call it on text that parsed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orvanta::cli {

class JsonInput
{
public:
    // False with why in `*error` where the bytes cannot be JSON text.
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

// The first key that stands a second time in one object of `json` (text that QJsonDocument took),
// with the offset of that second one in `*offset`; false where every key of every object is
// its object's only one. Keys compare as the text they stand for ("\u0061" is "a").
bool firstDuplicateKey(QByteArrayView json, QString *key, qsizetype *offset);

} // namespace orvanta::cli
