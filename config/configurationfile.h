#pragma once

#include "fieldrow.h"
#include "sections.h"
#include "xmldocument.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <vector>

namespace orvanta {

// What a section holds in the file.
struct SectionContent
{
    QByteArray marker;  // P1 of a section that has a marker; empty when there is none
    // Every field of the first section element up to its highest-numbered value element that
    // counts (valueNumberLimit()), as it stands: empty and missing values are empty.
    SectionRows fields;
    // The first `readCount` fields are those Brisvane reads: up to and including the first field
    // whose last value is empty; a field of empty values only ends them and is none.
    qsizetype readCount = 0;
    // The fields after the one that ends the section, and those whose value elements are all
    // beyond the section's reach (valueNumberLimit()): no save writes them.
    qsizetype behindEnd = 0;
    // Of those, the ones beyond reach: the fields of value elements that were not read.
    qsizetype beyondReach = 0;
};

// A place in the document text, in characters from 1.
struct TextPlace
{
    qsizetype line = 1;
    qsizetype column = 1;
};

// Places of offsets asked for in ascending order, counted in one pass over the text however
// many are asked for.
class TextPlaceCounter
{
public:
    explicit TextPlaceCounter(QByteArrayView text) : m_text(text) {}
    TextPlace placeOf(qsizetype offset);

private:
    QByteArrayView m_text;
    qsizetype m_counted = 0; // the text before this offset is counted
    qsizetype m_line = 1;
    qsizetype m_lineStart = 0;
};

// A character of a UTF-16 or UTF-8 file that code page 1251 cannot hold, at its place in the text.
struct ReplacedCharacter
{
    qsizetype offset;
    char32_t character;
};

// The number of a value element's name, "P" and a decimal number without leading zeros; 0 for
// any other name. Inline: a reader takes it for every element.
inline qint64 valueNumber(QByteArrayView name)
{
    // Enough digits for any number that can count (valueNumberLimit() of the largest text),
    // few enough that the number fits its type.
    constexpr qsizetype kMaxDigits = 12;
    if (name.size() < 2 || name.size() > 1 + kMaxDigits || name[0] != 'P' || name[1] == '0')
        return 0;
    qint64 n = 0;
    for (char c : name.sliced(1)) {
        const unsigned digit = unsigned(uchar(c)) - '0';
        if (digit > 9)
            return 0;
        n = n * 10 + digit;
    }
    return n;
}

// The highest value number that counts in a section of `valueElements` value elements: one
// beyond it stands behind the section's end. A section is read, checked and saved in memory
// that follows the file then, never the numbers in it: a few bytes such as <P10000000/> would
// otherwise make gigabytes of empty fields, and a save writes at most about twice what it read.
constexpr qint64 valueNumberLimit(qsizetype valueElements)
{
    return 2 * qint64(valueElements) + 1000;
}

// Which value numbers were met already: the first value element of each number is the value,
// every later one is not read.
class FirstOfEachNumber
{
public:
    // True for the first element of number `n`.
    bool take(qint64 n)
    {
        const size_t word = size_t(n) / 64;
        const quint64 bit = quint64(1) << (size_t(n) % 64);
        if (word >= m_seen.size())
            m_seen.resize(qMax(word + 1, 2 * m_seen.size()));
        if (m_seen[word] & bit)
            return false;
        m_seen[word] |= bit;
        return true;
    }

private:
    std::vector<quint64> m_seen; // a bit a number
};

// What a file held when it was read, to tell later whether it has changed: its size and a hash
// of its bytes. A file that could not be read has the fingerprint of none.
struct FileFingerprint
{
    bool read = false;
    qint64 size = 0;
    quint64 hash = 0;

    static FileFingerprint of(QByteArrayView bytes);
    friend bool operator==(const FileFingerprint &a, const FileFingerprint &b)
    {
        return a.read == b.read && a.size == b.size && a.hash == b.hash;
    }
    friend bool operator!=(const FileFingerprint &a, const FileFingerprint &b) { return !(a == b); }
};

// A configuration file as read from disk: its text in code page 1251 and the parsed document.
// Reading never writes anything and never shows anything; the caller decides what to tell.
class ConfigurationFile
{
public:
    // The largest file taken; a larger one counts as unreadable.
    static constexpr qint64 kMaxSize = qint64(INT_MAX) - 2;

    static ConfigurationFile load(const QString &path);
    // The bytes of a whole file, a UTF-16 byte-order mark included.
    // What is read is copied out of `bytes`, so rows outlive them; the file itself keeps them
    // (shared, as Qt shares them) for its text, which a fromRawData() caller keeps alive.
    static ConfigurationFile fromBytes(const QByteArray &bytes);
    // The bytes of the file, or false with the reason; a folder, FIFO or device is never opened.
    static bool readBytes(const QString &path, QByteArray *bytes, QString *error);

    bool isReadable() const { return m_readable; }
    QString errorString() const { return m_error; }
    // A zero byte cut the text noticeably short ("Error file"); the text is used all the same.
    bool isCutShort() const { return m_cutShort; }
    // The bytes as read, to compare with what the file holds at a later save.
    FileFingerprint fingerprint() const { return m_fingerprint; }
    const QByteArray &text() const { return m_document.document(); }
    // The parsed text; it has no position of its own, a copy is walked.
    const XmlDocument &document() const { return m_document; }

    // Text that is there but not well-formed XML, or not UTF-8 where it is to be. An empty text
    // is a new configuration, no error.
    bool isMalformed() const
    {
        return m_readable && (m_notUtf8At >= 0 || (!text().isEmpty() && !m_document.isWellFormed()));
    }
    // Where the broken markup starts, what kind of break it is, and the English words for it.
    // Markup that a zero byte cuts off is told as that zero byte, at its place.
    TextPlace errorPlace() const;
    XmlParseStatus errorStatus() const;
    QByteArray errorReason() const;
    TextPlace placeOf(qsizetype offset) const;

    // Where a zero character ended the text, in the text; -1 when the file held none before its end.
    qsizetype zeroByteAt() const { return m_zeroAt; }
    // Where a zero character ended the text while more than zeros followed it; -1 otherwise.
    qsizetype textBehindZeroAt() const { return m_textBehindZeroAt; }
    // What turned into '?' on converting a UTF-16 or UTF-8 file.
    const QVector<ReplacedCharacter> &replacedCharacters() const { return m_replaced; }
    bool isUtf16() const { return m_encoding == Encoding::Utf16; }
    // Declared UTF-8, or marked so: converted to code page 1251 as UTF-16 is.
    bool isUtf8() const { return m_encoding == Encoding::Utf8; }

    SectionContent section(Section section) const;
    // Hands each value element of the section's first element that counts (its number at most
    // valueNumberLimit()), in text order, to `visit` as its number and its content (as
    // XmlDocument::forEachChild() gives it) until `visit` returns false; the number of each one
    // that does not count goes to `beyond`.
    template<typename Visit, typename Beyond>
    void forEachValueElement(Section section, Visit &&visit, Beyond &&beyond) const
    {
        XmlDocument document;
        if (!atSection(section, &document))
            return;
        qsizetype count = 0;
        document.forEachChildName([&count](QByteArrayView name) {
            count += valueNumber(name) != 0;
            return true;
        });
        const qint64 limit = valueNumberLimit(count);
        document.forEachChild([&](QByteArrayView name, QByteArrayView content) {
            const qint64 n = valueNumber(name);
            if (n > limit) {
                beyond(n);
                return true;
            }
            return n == 0 || visit(n, content);
        });
    }
    template<typename Visit>
    void forEachValueElement(Section section, Visit &&visit) const
    {
        forEachValueElement(section, std::forward<Visit>(visit), [](qint64) {});
    }
    // The same walk without the count ahead: each value element goes to `visit` as its number,
    // its content, whether the number is within the limit of the value elements up to it, and
    // whether the content needs decoding (XmlDocument::needsDecoding(), told by the scan that
    // found its end). One within the limit counts whatever follows; one beyond it may count or not.
    template<typename Visit>
    void forEachValueElementSoFar(Section section, Visit &&visit) const
    {
        XmlDocument document;
        if (atSection(section, &document))
            forEachValueElementSoFar(document, std::forward<Visit>(visit));
    }
    // The fields an editor lists: those Brisvane reads that have a data code.
    SectionRows listedFields(Section section) const;
    static SectionRows listedFields(SectionContent content);

private:
    // `*document` a copy of the document at the section's first element; false where it has none.
    bool atSection(Section section, XmlDocument *document) const;
    // The same walk over the children of the current element of `document`.
    template<typename Visit>
    static void forEachValueElementSoFar(const XmlDocument &document, Visit &&visit)
    {
        qsizetype count = 0;
        document.forEachChildContent([&](QByteArrayView name, QByteArrayView content, bool encoded) {
            const qint64 n = valueNumber(name);
            return n == 0 || visit(n, content, n <= valueNumberLimit(++count), encoded);
        });
    }

    enum class Encoding { Cp1251, Utf16, Utf8 };
    // The zero byte broke the markup: the parser stopped where a text breaks that ends too soon.
    bool zeroEndsMarkup() const;

    XmlDocument m_document;
    QString m_error;
    QVector<ReplacedCharacter> m_replaced;
    FileFingerprint m_fingerprint;
    qsizetype m_zeroAt = -1;
    qsizetype m_textBehindZeroAt = -1;
    qsizetype m_notUtf8At = -1; // in the text, which ends there
    bool m_readable = false;
    bool m_cutShort = false;
    Encoding m_encoding = Encoding::Cp1251;
};

// Brisvane calls a text cut short ("Error file") when it holds fewer characters than half the
// bytes read, less a slack of 20: a UTF-16 file converted takes half its bytes.
constexpr qsizetype kCutShortSlack = 20;
constexpr bool isCutShort(qsizetype textSize, qsizetype bytesRead)
{
    return textSize < bytesRead / 2 - kCutShortSlack;
}

} // namespace orvanta
