#pragma once

// Turns the bytes of a configuration file into its text in code page 1251, and records what the
// reader has to tell the user about: the encoding found, characters lost, a zero byte, a text
// that is cut short.
//
// - UTF-16 after its byte-order mark (FF FE little-endian, FE FF big-endian) and UTF-8 after its
//   mark (EF BB BF) or under an XML declaration that names it are converted to code page 1251.
// - Any other file is taken byte for byte as code page 1251.
// - In every encoding the text ends at the first zero character, as it does for Brisvane.
//
// Error handling: decoding never fails. Everything it finds is in DecodedText, and the caller
// decides what to report (ConfigurationFile turns it into its messages).

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

namespace orvanta {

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
    bool byteOrderMark = false; // the encoding was found by its byte-order mark, not a declaration
    bool cutShort = false;  // a zero byte cut the text noticeably short ("Error file")
    qsizetype zeroAt = -1;  // the offset in `text` where a zero character ended it; -1 for none
    qsizetype behindZeroAt = -1; // as zeroAt, but only when something other than zeros follows
    // For a text read as UTF-8: the offset in `text` where the first byte that is not UTF-8
    // stood. The text ends there. -1 when there is none.
    qsizetype notUtf8At = -1;
    QVector<ReplacedCharacter> replaced; // what became '?'
};

// `bytes` is the whole file, byte-order mark included. A file taken byte for byte shares the
// bytes with the result instead of copying them.
DecodedText decodeText(const QByteArray &bytes);

// Brisvane calls a text cut short ("Error file") when it holds fewer characters than half the
// bytes read, less a slack of 20: a UTF-16 file converted takes half its bytes.
constexpr qsizetype kCutShortSlack = 20;
constexpr bool isCutShort(qsizetype textSize, qsizetype bytesRead)
{
    return textSize < bytesRead / 2 - kCutShortSlack;
}

} // namespace orvanta
