#include "layoutscan.h"

#include "xmldocument.h"

namespace orvanta {
namespace {

// What a byte of a value may be in a value as a save writes it.
enum ValueByte : uchar {
    Plain,
    Escape,  // '&': one of the three escapes a save writes must follow
    End,     // '<': the value's end tag
    Refused, // another text than a save writes, or one left to the parser
};

// A save writes '>' as "&gt;", so a '>' of its own is another text. A zero byte ends the text,
// and every control character, tab and line breaks too, is left to the parser: what it makes of
// them is the full way's to say.
constexpr std::array<ValueByte, 256> kValueBytes = [] {
    std::array<ValueByte, 256> kinds{};
    for (size_t c = 0; c < 0x20; ++c)
        kinds[c] = Refused;
    kinds[size_t('>')] = Refused;
    kinds[size_t('&')] = Escape;
    kinds[size_t('<')] = End;
    return kinds;
}();

constexpr QByteArrayView kLineEnd = "\r\n";

} // namespace

class LayoutScan::Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_begin(bytes.data()), m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    qsizetype offset() const { return m_at - m_begin; }
    bool atEnd() const { return m_at == m_end; }

    // Byte by byte: the pieces are a few bytes, which a call of memcmp would cost more than.
    bool take(QByteArrayView literal)
    {
        if (m_end - m_at < literal.size())
            return false;
        for (qsizetype i = 0; i < literal.size(); ++i) {
            if (m_at[i] != literal[i])
                return false;
        }
        m_at += literal.size();
        return true;
    }

    // A section element as a save writes it; `span` tells where it stands.
    bool section(const SectionFormat &format, Span *span)
    {
        span->begin = offset();
        if (!take("<") || !take(format.element))
            return false;
        // A section without values is one empty-element tag; the Journal always has its marker.
        if (!format.hasMarker && take("/>") && take(kLineEnd)) {
            span->end = span->firstValue = span->valuesEnd = offset();
            return true;
        }
        if (!take(">") || !take(kLineEnd))
            return false;
        span->firstValue = offset();
        ValueCounter number;
        if (format.hasMarker) {
            if (!take("<P1>") || !take(kMarker) || !take("</P1>") || !take(kLineEnd))
                return false;
            number.next();
        }
        const int k = format.valuesPerField;
        int place = 0;          // of the next value in its field
        bool lastEmpty = false; // the field before has an empty last value
        while (m_end - m_at >= 2 && m_at[0] == '<' && m_at[1] == 'P') {
            bool empty = false;
            if (!value(number, &empty, &span->escaped))
                return false;
            // A field without a data code is dropped by its own save, and an empty last value
            // that another field follows is written as "***".
            if (place == 0 && (empty || lastEmpty))
                return false;
            if (place == k - 1) {
                lastEmpty = empty;
                ++span->fields;
            }
            place = place + 1 == k ? 0 : place + 1;
            number.next();
        }
        span->valuesEnd = offset();
        // Whole fields only; a section element without values is written as an empty-element tag.
        if (place != 0 || span->valuesEnd == span->firstValue)
            return false;
        if (!take("</") || !take(format.element) || !take(">") || !take(kLineEnd))
            return false;
        span->end = offset();
        return true;
    }

private:
    // One value element numbered `number`, its line end included.
    bool value(const ValueCounter &number, bool *empty, bool *escaped)
    {
        if (!take("<P") || !take(number.text()))
            return false;
        if (take("/>")) {
            *empty = true;
            return take(kLineEnd);
        }
        if (!take(">"))
            return false;
        const char *content = m_at;
        for (;;) {
            if (m_at == m_end)
                return false;
            const ValueByte kind = kValueBytes[uchar(*m_at)];
            if (kind == Plain) {
                ++m_at;
            } else if (kind == Escape) {
                if (!take("&lt;") && !take("&amp;") && !take("&gt;"))
                    return false;
                *escaped = true;
            } else if (kind == End) {
                break;
            } else {
                return false;
            }
        }
        // An empty value is written as an empty-element tag, never as a start and an end tag.
        *empty = false;
        return m_at > content && take("</P") && take(number.text()) && take(">") && take(kLineEnd);
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
};

LayoutScan LayoutScan::of(QByteArrayView bytes)
{
    LayoutScan scan;
    Reader reader(bytes);
    if (!reader.take(kDeclarationLine) || !reader.take("<") || !reader.take(kRootElement) || !reader.take(">")
        || !reader.take(kRootText))
        return {};
    for (const SectionFormat &format : kSectionFormats) {
        if (!reader.section(format, &scan.m_sections[size_t(format.section)]))
            return {};
    }
    if (!reader.take("</") || !reader.take(kRootElement) || !reader.take(">") || !reader.take(kLineEnd)
        || !reader.atEnd())
        return {};
    scan.m_bytes = bytes;
    scan.m_taken = true;
    return scan;
}

SectionRows LayoutScan::fields(Section section) const
{
    const SectionFormat &format = sectionFormat(section);
    SectionRows rows;
    rows.reserve(fieldCount(section));
    forEachValue(section, [&](qint64 n, QByteArrayView raw, bool escaped) {
        if (n < format.firstValueNumber)
            return true;
        const int place = format.placeOf(n);
        if (place == 0)
            rows.emplaceBack();
        rows.last().value(place) = escaped ? XmlDocument::decodeEntities(raw) : raw.toByteArray();
        return true;
    });
    return rows;
}

bool LayoutScan::holds(Section section, const SectionRows &rows) const
{
    const SectionFormat &format = sectionFormat(section);
    if (rows.size() != fieldCount(section))
        return false;
    bool same = true;
    forEachValue(section, [&](qint64 n, QByteArrayView raw, bool escaped) {
        if (n < format.firstValueNumber)
            return true;
        const QByteArray &value = rows.at(qsizetype(format.fieldOf(n))).value(format.placeOf(n));
        same = escaped ? XmlDocument::decodeEntities(raw) == value : raw == QByteArrayView(value);
        return same;
    });
    return same;
}

} // namespace orvanta
