#pragma once

#include "fieldrow.h"
#include "sections.h"
#include "xmldocument.h"

#include <QByteArray>
#include <QByteArrayView>

#include <utility>
#include <vector>

namespace orvanta {

// Finds a section's fields in a parsed configuration document: the section's first element
// under the root, the value elements inside it, and the rows they make.
//
// - A value element is named "P" followed by a number (P1, P2, ...). When several elements have
//   the same number, the first one is the value and the others are not read.
// - A number far larger than the count of value elements (see valueNumberLimit()) is treated as
//   lying beyond the section's end, so that a few bytes such as <P10000000/> cannot make
//   gigabytes of empty fields.
//
// Error handling: nothing here fails. A document without the section has no fields.

// What a section holds in the file.
struct SectionContent
{
    QByteArray marker;  // P1 of a section that has a marker; empty when there is none
    // Every field of the section element, up to the highest value number within the limit
    // (valueNumberLimit()), as the file holds it; a missing value is an empty one.
    SectionRows fields;
    // The first `readCount` fields are those Brisvane reads: up to and including the first field
    // whose last value is empty. A field whose values are all empty ends the list without being
    // counted itself.
    qsizetype readCount = 0;
    // The fields after the one that ends the section, and those whose value elements all have
    // numbers beyond the limit (valueNumberLimit()). No save writes them back.
    qsizetype behindEnd = 0;
    // Of behindEnd, the fields beyond the limit, whose value elements were not read at all.
    qsizetype beyondReach = 0;
};

// The number in a value element's name: "P" and a decimal number without leading zeros; 0 for
// any other name. Inline, since a reader calls it for every element.
inline qint64 valueNumber(QByteArrayView name)
{
    // Enough digits for any number within the limit of the largest possible text
    // (valueNumberLimit()), and few enough that the number cannot overflow.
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

// The highest value number that is read in a section of `valueElements` value elements; a
// higher number counts as beyond the section's end. This keeps the memory for reading, checking
// and saving a section in proportion to the file's size rather than to the numbers in it: a few
// bytes such as <P10000000/> would otherwise make gigabytes of empty fields, and a save writes
// at most about twice what it read.
constexpr qint64 valueNumberLimit(qsizetype valueElements)
{
    return 2 * qint64(valueElements) + 1000;
}

// Remembers which value numbers have been seen, so that only the first element of each number
// is taken as the value.
class FirstOfEachNumber
{
public:
    // True the first time it is called for `n`, false after that.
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
    std::vector<quint64> m_seen; // bit n is set once number n has been seen
};

// Sets `*atSection` to a copy of `document` whose current element is the section's first element
// under the root; false when the document has no such element.
bool findSectionElement(const XmlDocument &document, Section section, XmlDocument *atSection);

// Calls `visit(number, content)` for each value element of the current element of `atSection`
// (see findSectionElement()) whose number is within valueNumberLimit(), in text order, until
// `visit` returns false; `content` is raw, as XmlDocument::forEachChild() gives it. The number
// of each element beyond the limit goes to `beyond(number)` instead. Counting the value elements
// takes a first pass over the children.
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

// The same walk in a single pass, without counting first: calls `visit(number, content, within,
// encoded)` for every value element. `within` tells whether the number is within the limit of
// the value elements seen so far: such an element counts whatever follows, while one beyond it
// may still count once all are known. `encoded` is what XmlDocument::needsDecoding() would say.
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
