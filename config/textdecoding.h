#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

namespace orvanta {

// The document text of a configuration file's bytes, in code page 1251, and what its decoding
// met on the way: the byte-order marks, UTF-8, the zero byte that ends the text, a cut short text.
//
// - UTF-16 after its byte-order mark (FF FE little-endian, FE FF big-endian), and UTF-8 after
//   an EF BB BF mark or under a declaration that names it, are converted to code page 1251;
// - anything else is taken as it is;
// - either way the text ends at the first zero character.
// Decoding never fails: what it met is in the result, for the reader to tell.

// A character of a UTF-16 or UTF-8 file that code page 1251 cannot hold, at its place in the text.
struct ReplacedCharacter
{
    qsizetype offset;
    char32_t character;
};

enum class TextEncoding { Cp1251, Utf16, Utf8 };

struct DecodedText
{
    QByteArray text;   // code page 1251, up to the first zero character
    TextEncoding encoding = TextEncoding::Cp1251;
    bool byteOrderMark = false; // the encoding is told by a byte-order mark, not by a declaration
    bool cutShort = false;  // a zero byte cut the text noticeably short ("Error file")
    qsizetype zeroAt = -1;  // where a zero character ended the text, in the text; -1 for none
    qsizetype behindZeroAt = -1; // the same, where more than zeros followed it
    // Where the first byte that is not UTF-8 stands in a text that is to be UTF-8, in the text,
    // which ends there; -1 for none.
    qsizetype notUtf8At = -1;
    QVector<ReplacedCharacter> replaced; // what became '?'
};

// The bytes of a whole file, a byte-order mark included. A file taken as it is shares `bytes`.
DecodedText decodeText(const QByteArray &bytes);

// Brisvane calls a text cut short ("Error file") when it holds fewer characters than half the
// bytes read, less a slack of 20: a UTF-16 file converted takes half its bytes.
constexpr qsizetype kCutShortSlack = 20;
constexpr bool isCutShort(qsizetype textSize, qsizetype bytesRead)
{
    return textSize < bytesRead / 2 - kCutShortSlack;
}

} // namespace orvanta
