/*
 * Turns the bytes of a JSON input into UTF-8 text, maps offsets in that text back to the bytes
 * given, and finds keys repeated within one object. JsonInput::read() has to come first, because
 * it sets both the text and the form by which sourceOffset() counts. firstDuplicateKey() walks the
 * text with a stack of the open objects and arrays, and decodedString() carries it over each
 * string, so that a bracket or comma inside one is not taken for structure. The walk checks no
 * syntax itself and relies on a parser having accepted the text.
 */
#include "jsoninput.h"

#include "codepage.h"

#include <QSet>
#include <QStringDecoder>

#include <vector>

namespace orvanta::cli {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the string whose opening quote is at `*at`, and moves `*at` past its closing quote. The
// text is JSON that has already parsed, so every escape is complete.
QString decodedString(QByteArrayView json, qsizetype *at)
{
    QString decoded;
    qsizetype i = *at + 1;
    // Plain bytes are converted a run at a time, not one by one, since a character of several
    // bytes must reach fromUtf8() whole.
    qsizetype run = i; // the start of the bytes since the last escape, copied unchanged
    const auto takeRun = [&] { decoded += QString::fromUtf8(json.sliced(run, i - run)); };
    while (i < json.size() && json[i] != '"') {
        if (json[i] != '\\') {
            ++i;
            continue;
        }
        takeRun();
        const char escaped = i + 1 < json.size() ? json[i + 1] : '\\';
        i += 2;
        switch (escaped) {
        case 'b': decoded += u'\b'; break;
        case 'f': decoded += u'\f'; break;
        case 'n': decoded += u'\n'; break;
        case 'r': decoded += u'\r'; break;
        case 't': decoded += u'\t'; break;
        case 'u': {
            char16_t unit = 0;
            for (int d = 0; d < 4 && i < json.size(); ++d, ++i)
                unit = char16_t(unit * 16 + qMax(0, hexDigit(json[i])));
            decoded += QChar(unit); // a surrogate pair is two escapes, which make two UTF-16 units
            break;
        }
        default: decoded += QLatin1Char(escaped); // ", \ and /
        }
        run = i;
    }
    // Takes what follows the last escape, or the whole string when it has none.
    takeRun();
    *at = i + 1;
    return decoded;
}

} // namespace

bool JsonInput::read(const QByteArray &bytes, QString *error)
{
    // Cleared first, so that a read that fails does not leave the text of an earlier one behind.
    m_text.clear();
    const bool littleEndian = bytes.startsWith(kUtf16LittleEndianMark);
    if (littleEndian || bytes.startsWith(kUtf16BigEndianMark)) {
        m_form = littleEndian ? Form::Utf16LittleEndian : Form::Utf16BigEndian;
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
        // An odd number of bytes leaves half a unit at the end, so it is refused whatever the
        // decoder reports.
        if (decoder.hasError() || bytes.size() % 2) {
            *error = QStringLiteral("not UTF-16, though the text begins with UTF-16's byte-order mark");
            return false;
        }
        m_text = text.toUtf8();
        return true;
    }
    if (bytes.startsWith(kUtf8Mark)) {
        m_form = Form::Utf8WithMark;
        m_text = bytes.sliced(kUtf8Mark.size());
        return true;
    }
    // Exactly one of the first two bytes is zero: the ASCII that JSON begins with, in UTF-16.
    if (bytes.size() > 1 && (bytes.at(0) == '\0') != (bytes.at(1) == '\0')) {
        *error = QStringLiteral("the text is UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 with its mark");
        return false;
    }
    m_form = Form::Utf8;
    m_text = bytes;
    return true;
}

// The offset is first held within the text, so one past the end maps to the end of the input.
qsizetype JsonInput::sourceOffset(qsizetype offset) const
{
    offset = qBound<qsizetype>(0, offset, m_text.size());
    switch (m_form) {
    case Form::Utf8: return offset;
    case Form::Utf8WithMark: return kUtf8Mark.size() + offset;
    case Form::Utf16LittleEndian:
    case Form::Utf16BigEndian:
        // Counts the UTF-16 units before the offset, two bytes each, after the mark. With {"é at
        // the start, offset 4 in UTF-8 covers three units and gives 2 + 2 * 3 = 8.
        return kUtf16LittleEndianMark.size() + 2 * QString::fromUtf8(m_text.first(offset)).size();
    }
    return offset;
}

bool firstDuplicateKey(QByteArrayView json, QString *key, qsizetype *offset)
{
    struct Level
    {
        bool object;
        // True after an opening brace and after each comma of the object, and false once the key
        // is read, so that a string standing as a value is not compared with the keys.
        bool expectingKey;
        QSet<QString> keys;
    };
    std::vector<Level> levels;
    for (qsizetype i = 0; i < json.size();) {
        const char c = json[i];
        switch (c) {
        case '{':
        case '[':
            levels.push_back({c == '{', c == '{', {}});
            ++i;
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            ++i;
            break;
        case ',':
            if (!levels.empty() && levels.back().object)
                levels.back().expectingKey = true;
            ++i;
            break;
        case '"': {
            const qsizetype start = i;
            // Moves i past the closing quote, which is why this case has no step of its own.
            const QString text = decodedString(json, &i);
            if (!levels.empty() && levels.back().object && levels.back().expectingKey) {
                Level &level = levels.back();
                level.expectingKey = false;
                if (level.keys.contains(text)) {
                    *key = text;
                    *offset = start;
                    return true;
                }
                level.keys.insert(text);
            }
            break;
        }
        default:
            ++i;
        }
    }
    return false;
}

} // namespace orvanta::cli
