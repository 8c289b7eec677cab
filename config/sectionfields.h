#pragma once

#include "fieldrow.h"
#include "sections.h"
#include "xmldocument.h"

#include <QByteArray>
#include <QByteArrayView>

#include <utility>
#include <vector>

namespace orvanta {

// Finding a section's fields in a parsed configuration document: its first section element
// under the root, the value elements in it, and the rows they make.
//
// - A value element is named "P" and a number; each number's first element is its value, later
//   ones are not read.
// - Numbers far beyond the count of value elements stand behind the section's end
//   (valueNumberLimit()): a few bytes never make gigabytes of empty fields.
// Nothing here fails: a document without the section has no fields.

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
    std::vector<quint64> m_seen; // one bit for each number, set once it was met
};

// `*atSection` a copy of `document` whose current element is the section's first element under
// the root; false where there is none.
bool findSectionElement(const XmlDocument &document, Section section, XmlDocument *atSection);

// Hands each value element of the current element of `atSection` (findSectionElement()) that
// counts (its number at most valueNumberLimit()), in text order, to `visit` as its number and its
// content (as XmlDocument::forEachChild() gives it) until `visit` returns false; the number of
// each one that does not count goes to `beyond`.
template<typename Visit, typename Beyond>
void forEachValueElement(const XmlDocument &atSection, Visit &&visit, Beyond &&beyond)
{
    qsizetype count = 0;
    atSection.forEachChildName([&count](QByteArrayView name) {
        count += valueNumber(name) != 0;
        return true;
    });
    const qint64 limit = valueNumberLimit(count);
    atSection.forEachChild([&](QByteArrayView name, QByteArrayView content) {
        const qint64 n = valueNumber(name);
        if (n > limit) {
            beyond(n);
            return true;
        }
        return n == 0 || visit(n, content);
    });
}

// The same walk without the count ahead: each value element goes to `visit` as its number, its
// content, whether the number is within the limit of the value elements up to it, and whether
// the content needs decoding (XmlDocument::needsDecoding(), told by the scan that found its end).
// One within the limit counts whatever follows; one beyond it may count or not.
template<typename Visit>
void forEachValueElementSoFar(const XmlDocument &atSection, Visit &&visit)
{
    qsizetype count = 0;
    atSection.forEachChildContent([&](QByteArrayView name, QByteArrayView content, bool encoded) {
        const qint64 n = valueNumber(name);
        return n == 0 || visit(n, content, n <= valueNumberLimit(++count), encoded);
    });
}

// What the section holds in `document`.
SectionContent readSectionContent(const XmlDocument &document, Section section);

// The fields an editor lists: those Brisvane reads that have a data code.
SectionRows listedFields(SectionContent content);

} // namespace orvanta
