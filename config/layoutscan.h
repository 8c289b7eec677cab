#pragma once

#include "fieldrow.h"
#include "sections.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstring>

namespace orvanta {

// A configuration file told, in one pass over its bytes, to stand exactly as a save writes it:
// the declaration line, the root and its text, the three sections in order with their value
// elements P1, P2, ... one a line, CR LF after each, the escapes "&lt;", "&amp;" and "&gt;" and no
// other, the Journal marker "1", every field with a data code and with a last value wherever
// another field follows. Anything else, however small, is not taken, and the file is read the
// full way, through the parser. So a file the scan takes is one that every save writes back byte
// for byte, and its fields are those the full way reads (fuzz/fuzz_layoutscan.cpp holds it to
// both).
//
//     const LayoutScan scan = LayoutScan::of(bytes);    // bytes kept alive and unchanged
//     if (!scan.isTaken())
//         ...the full way...
//     scan.sectionBytes(Section::Journal)               // the lines a save writes for it
//     scan.forEachValue(Section::MainForm, [](qint64 n, QByteArrayView raw, bool encoded) {...});
//     scan.fields(Section::MainForm)                    // the rows, values copied and decoded
//
// The views point into the bytes scanned; nothing is copied until a value is asked for.
class LayoutScan
{
public:
    LayoutScan() = default;
    static LayoutScan of(QByteArrayView bytes);

    bool isTaken() const { return m_taken; }

    // The section's lines as they stand, from its start tag to the line end behind its end
    // tag (or behind its empty-element tag): exactly what a save writes for it.
    QByteArrayView sectionBytes(Section section) const
    {
        const Span &span = m_sections[size_t(section)];
        return m_bytes.sliced(span.begin, span.end - span.begin);
    }
    qsizetype fieldCount(Section section) const { return m_sections[size_t(section)].fields; }
    // Whether any value of the section holds an escape.
    bool hasEscapes(Section section) const { return m_sections[size_t(section)].escaped; }

    // Hands each value element of the section, the marker included, in order to `visit` as its
    // number, its text as it stands, and whether that holds an escape to decode.
    template<typename Visit>
    void forEachValue(Section section, Visit &&visit) const
    {
        const Span &span = m_sections[size_t(section)];
        const char *p = m_bytes.data() + span.firstValue;
        const char *end = m_bytes.data() + span.valuesEnd;
        ValueCounter number;
        while (p < end) {
            p += 2 + number.size(); // "<P" and the number, which the scan found in its place
            if (*p == '/') {
                p += 4; // "/>" CR LF
                if (!visit(number.value(), QByteArrayView(), false))
                    return;
            } else {
                const char *content = ++p;
                p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
                const QByteArrayView raw(content, p - content);
                if (!visit(number.value(), raw, span.escaped && std::memchr(raw.data(), '&', size_t(raw.size()))))
                    return;
                p += 3 + number.size() + 3; // "</P", the number, ">" CR LF
            }
            number.next();
        }
    }

    // The section's fields, each value a copy of its own with its escapes decoded.
    SectionRows fields(Section section) const;
    // Whether the section's fields are `rows`, told without making them.
    bool holds(Section section, const SectionRows &rows) const;

    // A value number as its decimal text, counted up one at a time as the values stand.
    class ValueCounter
    {
    public:
        qint64 value() const { return m_value; }
        qsizetype size() const { return m_size; }
        QByteArrayView text() const { return QByteArrayView(m_digits.data() + m_digits.size() - m_size, m_size); }
        void next()
        {
            ++m_value;
            qsizetype i = qsizetype(m_digits.size()) - 1;
            while (m_digits[size_t(i)] == '9') {
                m_digits[size_t(i)] = '0';
                --i;
            }
            if (m_digits[size_t(i)] == ' ')
                ++m_size;
            m_digits[size_t(i)] = m_digits[size_t(i)] == ' ' ? '1' : char(m_digits[size_t(i)] + 1);
        }

    private:
        // Right-aligned; blanks before the first digit. Enough for any count of values in memory.
        std::array<char, 20> m_digits = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '1'};
        qint64 m_value = 1;
        qsizetype m_size = 1;
    };

private:
    // Where a section stands in the bytes, by offsets.
    struct Span
    {
        qsizetype begin = 0;      // its start tag
        qsizetype end = 0;        // behind the line end of its end tag
        qsizetype firstValue = 0; // the first value element's line; valuesEnd where there is none
        qsizetype valuesEnd = 0;  // behind the last value element's line
        qsizetype fields = 0;
        bool escaped = false;
    };
    class Reader;

    QByteArrayView m_bytes;
    std::array<Span, kSectionFormats.size()> m_sections;
    bool m_taken = false;
};

} // namespace orvanta
