#include "sectionfields.h"

#include <algorithm>

namespace orvanta {

bool findSectionElement(const XmlDocument &document, Section section, XmlDocument *atSection)
{
    *atSection = document;
    atSection->resetPosition();
    return atSection->findElement() && atSection->intoElement()
            && atSection->findElement(sectionFormat(section).element);
}

SectionContent readSectionContent(const XmlDocument &source, Section section)
{
    const SectionFormat &format = sectionFormat(section);
    SectionContent content;
    // Each value is the first child element with its number, wherever it stands. One walk over the
    // children puts each value straight into its row, without counting the elements first: a
    // number within the limit of the elements seen so far counts whatever follows, and only an
    // element beyond that limit has to wait until the whole count is known.
    const qint64 k = format.valuesPerField;
    const qint64 first = format.firstValueNumber;
    SectionRows &fields = content.fields;
    FirstOfEachNumber firstOfEach;
    qint64 highest = 0;
    const auto dataOf = [](QByteArrayView raw, bool encoded) {
        return encoded ? XmlDocument::decodedContent(raw) : raw.toByteArray();
    };
    const auto put = [&](qint64 n, QByteArrayView raw, bool encoded) {
        highest = qMax(highest, n);
        if (n < first) {
            if (format.hasMarker && n == 1)
                content.marker = dataOf(raw, encoded);
            return;
        }
        const qsizetype row = qsizetype(format.fieldOf(n));
        // Past the rows reserved, the list grows in place by half again, moving the rows rather
        // than copying them (QList::reserve() would copy); a field right after the last one is
        // appended in place.
        if (row == fields.size())
            fields.emplaceBack();
        else if (row > fields.size())
            fields.resize(row + 1);
        fields[row].value(format.placeOf(n)) = dataOf(raw, encoded);
    };
    struct Waiting
    {
        qint64 n;
        QByteArrayView raw;
        bool encoded;
    };
    std::vector<Waiting> waiting;
    qsizetype valueElements = 0;
    XmlDocument document;
    if (findSectionElement(source, section, &document)) {
        // Reserve a row for every field the elements can make, as a file holds them: a list
        // that grows while it is read leaves behind blocks of memory that nothing fills again.
        fields.reserve(document.childElementCount() / k + 1);
        forEachValueElementSoFar(document, [&](qint64 n, QByteArrayView raw, bool within, bool encoded) {
            ++valueElements;
            if (!within)
                waiting.push_back({n, raw, encoded});
            else if (firstOfEach.take(n))
                put(n, raw, encoded);
            return true;
        });
    }
    // A waiting element comes before every element of its number that was already taken, since a
    // later one within the limit means this one was within it too. So it is the value, unless
    // another waiting element of the same number came before it.
    const qint64 limit = valueNumberLimit(valueElements);
    std::vector<qint64> beyond; // the fields of the value elements beyond the limit
    FirstOfEachNumber firstWaiting;
    for (const Waiting &w : waiting) {
        if (w.n > limit)
            beyond.push_back(w.n < first ? -1 : format.fieldOf(w.n));
        else if (firstWaiting.take(w.n))
            put(w.n, w.raw, w.encoded);
    }
    const qint64 count = format.fieldCount(highest);
    fields.resize(count);
    std::sort(beyond.begin(), beyond.end());
    content.beyondReach = std::unique(beyond.begin(), beyond.end()) - beyond.begin();

    content.readCount = count;
    for (qint64 f = 0; f < count; ++f) {
        const FieldRow &row = fields.at(f);
        bool any = false;
        for (int j = 0; j < k; ++j)
            any = any || !row.value(j).isEmpty();
        if (!any || row.value(int(k) - 1).isEmpty()) {
            content.readCount = any ? f + 1 : f;
            content.behindEnd = count - f - 1;
            break;
        }
    }
    content.behindEnd += content.beyondReach;
    return content;
}

SectionRows listedFields(SectionContent content)
{
    SectionRows rows = std::move(content.fields);
    rows.resize(content.readCount);
    rows.removeIf([](const FieldRow &row) { return row.dataCode.isEmpty(); });
    return rows;
}

} // namespace orvanta
