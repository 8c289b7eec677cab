#include "textdecoding.h"

#include "codepage.h"
#include "xmldocument.h"

#include <QString>

#include <algorithm>

namespace orvanta {
namespace {

// Whether the XML declaration that opens the text names UTF-8 as its encoding, in any case.
bool declaresUtf8(QByteArrayView text)
{
    constexpr QByteArrayView opener("<?xml");
    // A real declaration is short: one that does not end within these bytes is not taken as one.
    constexpr qsizetype kLongestDeclaration = 256;
    if (!text.startsWith(opener) || text.size() <= opener.size() || !XmlDocument::isBlank(text[opener.size()]))
        return false;
    const qsizetype close = text.first(qMin(text.size(), kLongestDeclaration)).indexOf("?>");
    if (close < 0)
        return false;
    const QByteArrayView declaration = text.first(close);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return false;
    at += QByteArrayView("encoding").size();
    const auto skipBlanks = [&] {
        while (at < declaration.size() && XmlDocument::isBlank(declaration[at]))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=')
        return false;
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return false;
    const qsizetype valueEnd = declaration.indexOf(declaration[at], at + 1);
    return valueEnd > at
            && declaration.sliced(at + 1, valueEnd - at - 1).compare(QByteArrayView("UTF-8"), Qt::CaseInsensitive) == 0;
}

// Converts the text to code page 1251; each character that the code page cannot hold becomes a
// '?' and is recorded in `replaced`.
void convertToCp1251(QStringView unicode, DecodedText &decoded)
{
    decoded.text = toCp1251(unicode);
    // The result has one byte per character of the file, a surrogate pair counting as one
    // character, so the two are walked in step.
    qsizetype source = 0;
    for (qsizetype i = 0; i < decoded.text.size(); ++i, ++source) {
        const char16_t c = unicode.at(source).unicode();
        char32_t character = c;
        if (QChar::isHighSurrogate(c) && source + 1 < unicode.size() && unicode.at(source + 1).isLowSurrogate())
            character = QChar::surrogateToUcs4(c, unicode.at(++source).unicode());
        if (decoded.text.at(i) == '?' && character != U'?')
            decoded.replaced.append({i, character});
    }
}

bool anyNonZero(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char b) { return b != 0; });
}

void decodeUtf16(const QByteArray &bytes, bool bigEndian, DecodedText &decoded)
{
    decoded.encoding = TextEncoding::Utf16;
    // An odd last byte makes a code unit whose missing byte is zero, as the zero padding after the
    // bytes read would make it.
    const qsizetype units = (bytes.size() - 1) / 2;
    const auto unitAt = [&bytes, bigEndian](qsizetype u) {
        const qsizetype at = 2 + 2 * u;
        const char16_t first = uchar(bytes[at]);
        const char16_t second = at + 1 < bytes.size() ? uchar(bytes[at + 1]) : 0;
        return bigEndian ? char16_t((first << 8) | second) : char16_t(first | (second << 8));
    };
    QString utf16;
    utf16.reserve(units);
    qsizetype u = 0;
    for (; u < units; ++u) {
        const char16_t unit = unitAt(u);
        if (unit == 0)
            break;
        utf16.append(QChar(unit));
    }
    convertToCp1251(utf16, decoded);
    if (u < units)
        decoded.zeroAt = decoded.text.size();
    for (qsizetype rest = u + 1; rest < units && decoded.behindZeroAt < 0; ++rest) {
        if (unitAt(rest) != 0)
            decoded.behindZeroAt = decoded.text.size();
    }
    decoded.cutShort = isCutShort(decoded.text.size(), bytes.size());
}

void decodeUtf8(const QByteArray &bytes, QByteArrayView text, DecodedText &decoded)
{
    decoded.encoding = TextEncoding::Utf8;
    const qsizetype zero = text.indexOf('\0');
    qsizetype notUtf8 = -1;
    decoded.text = utf8ToCp1251(zero < 0 ? text : text.first(zero), &notUtf8,
                                [&decoded](qsizetype at, char32_t c) { decoded.replaced.append({at, c}); });
    if (notUtf8 >= 0) {
        decoded.notUtf8At = decoded.text.size();
    } else if (zero >= 0) {
        decoded.zeroAt = decoded.text.size();
        if (anyNonZero(text.sliced(zero + 1)))
            decoded.behindZeroAt = decoded.zeroAt;
        // Judged as if the same bytes were code page 1251: UTF-8 takes more than one byte for
        // some characters, and that alone is no sign that the text was cut.
        decoded.cutShort = isCutShort(bytes.size() - text.size() + zero, bytes.size());
    }
}

void decodeCp1251(const QByteArray &bytes, DecodedText &decoded)
{
    const qsizetype zero = bytes.indexOf('\0');
    decoded.text = zero < 0 ? bytes : bytes.first(zero); // shared, not copied, when whole
    if (zero >= 0) {
        decoded.zeroAt = zero;
        if (anyNonZero(QByteArrayView(bytes).sliced(zero + 1)))
            decoded.behindZeroAt = zero;
    }
    decoded.cutShort = isCutShort(decoded.text.size(), bytes.size());
}

} // namespace

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText decoded;
    const bool utf16LittleEndian = bytes.startsWith(kUtf16LittleEndianMark);
    const bool utf16BigEndian = bytes.startsWith(kUtf16BigEndianMark);
    decoded.byteOrderMark = utf16LittleEndian || utf16BigEndian || bytes.startsWith(kUtf8Mark);
    if (utf16LittleEndian || utf16BigEndian)
        decodeUtf16(bytes, utf16BigEndian, decoded);
    else if (decoded.byteOrderMark)
        decodeUtf8(bytes, QByteArrayView(bytes).sliced(kUtf8Mark.size()), decoded);
    else if (declaresUtf8(bytes))
        decodeUtf8(bytes, bytes, decoded);
    else
        decodeCp1251(bytes, decoded);
    return decoded;
}

} // namespace orvanta
