#include "documentwriter.h"

#include "fieldvalue.h"
#include "xmldocument.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace orvanta {
namespace {

// Every line of the file ends so, the last one included.
constexpr QByteArrayView kLineEnd = "\r\n";

// The marker a save writes for the one the file holds: that one, or "1" where it has none.
QByteArray writtenMarker(QByteArray found)
{
    return found.isEmpty() ? kMarker.toByteArray() : std::move(found);
}

// One section as it is written: the marker, when the section has one, then the fields' values.
struct WrittenSection
{
    WrittenSection(const SectionFormat &format, QByteArray foundMarker, SectionRows fieldRows)
        : hasMarker(format.hasMarker), marker(writtenMarker(std::move(foundMarker))), rows(std::move(fieldRows)),
          valuesPerField(format.valuesPerField)
    {
    }

    bool hasMarker;
    QByteArray marker;
    SectionRows rows;
    int valuesPerField;

    template<typename Function>
    void forEachValue(Function &&function) const
    {
        if (hasMarker)
            function(marker);
        for (const FieldRow &row : rows) {
            for (int j = 0; j < valuesPerField; ++j)
                function(row.value(j));
        }
    }
};

// Where the text goes as it is written. Without a drain it gathers the whole text; with one it
// gathers a piece at a time and hands each on as it fills, so that a large document never
// stands whole in memory beside its source.
class TextOutput
{
public:
    using Drain = TextDrain;
    // Small enough to stay in the cache between two writes, large enough that the writes cost little.
    static constexpr qsizetype kPieceSize = 64 * 1024;

    explicit TextOutput(qsizetype expectedSize)
        : m_text(qMin<qsizetype>(expectedSize, ConfigurationFile::kMaxSize), Qt::Uninitialized) {}
    explicit TextOutput(Drain drain) : m_text(kPieceSize, Qt::Uninitialized), m_drain(std::move(drain)) {}

    // Room for `size` more bytes, valid until the next call; advance() tells how much was used.
    char *room(qsizetype size)
    {
        // A text the reader would refuse is never written: once it would be longer, the rest
        // goes over the same piece and is thrown away.
        if (m_tooLarge || m_handedOn + m_at + size > ConfigurationFile::kMaxSize) {
            m_tooLarge = true;
            m_at = 0;
        }
        if (m_at + size > m_text.size()) {
            if (m_drain && m_at > 0) {
                drain();
                m_at = 0;
            }
            if (size > m_text.size() - m_at)
                m_text.resize(qMax(m_at + size, m_drain ? size : 2 * m_text.size()));
        }
        return m_text.data() + m_at;
    }
    void advance(const char *end) { m_at = end - m_text.constData(); }

    void put(QByteArrayView bytes)
    {
        char *out = room(bytes.size());
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
        advance(out + bytes.size());
    }

    // Bytes that stand whole elsewhere, kept alive until the output is finished: with a drain,
    // a large run is handed on as it is instead of being copied a piece at a time.
    void putWhole(QByteArrayView bytes)
    {
        if (!m_drain || bytes.size() < kPieceSize) {
            put(bytes);
            return;
        }
        if (m_tooLarge || m_handedOn + m_at + bytes.size() > ConfigurationFile::kMaxSize) {
            m_tooLarge = true;
            m_at = 0;
            return;
        }
        if (m_at > 0)
            drain();
        m_at = 0;
        m_failed = m_failed || !m_drain(bytes);
        m_handedOn += bytes.size();
    }

    // The text would be longer than a file the reader takes.
    bool tooLarge() const { return m_tooLarge; }

    // The whole text, when there is no drain; empty when tooLarge().
    QByteArray takeText()
    {
        if (m_tooLarge)
            return {};
        m_text.resize(m_at);
        return std::move(m_text);
    }
    // Hands on what is left; false when any piece could not be handed on.
    bool finish()
    {
        if (m_at > 0)
            drain();
        m_at = 0;
        return !m_failed && !m_tooLarge;
    }

private:
    void drain()
    {
        // After a failure the rest is not handed on: the text is lost anyway.
        m_failed = m_failed || m_tooLarge || !m_drain(QByteArrayView(m_text.constData(), m_at));
        m_handedOn += m_at;
    }

    QByteArray m_text;
    qsizetype m_at = 0;
    qint64 m_handedOn = 0;
    Drain m_drain;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// The value elements P1, P2, ... one a line: an empty value as an empty-element tag, any other
// with '<', '&' and '>' escaped, the one place where the format escapes. The section's start tag is
// written with its first value: a section without values is one empty-element tag instead.
class ValueWriter
{
public:
    // The size of the section's values without escapes, which are rare.
    static qsizetype sizeOf(const WrittenSection &section)
    {
        qsizetype size = 0;
        qint64 number = 1;
        qsizetype digits = 1;
        qint64 nextPower = 10;
        section.forEachValue([&](const QByteArray &value) {
            if (number++ == nextPower) {
                ++digits;
                nextPower *= 10;
            }
            size += value.isEmpty() ? kEmptyValueMarkup + digits : kValueMarkup + 2 * digits + value.size();
        });
        return size;
    }

    ValueWriter(TextOutput &output, QByteArrayView element) : m_output(output), m_element(element) {}
    qint64 written() const { return m_written; }

    // The values from the `skip`-th on; the ones before it were written already.
    void write(const WrittenSection &section, qint64 skip = 0)
    {
        section.forEachValue([&](const QByteArray &value) {
            if (skip > 0)
                --skip;
            else
                add(value);
        });
    }

    void add(QByteArrayView value)
    {
        if (m_written++ == 0)
            putTag("<", ">\r\n");
        countUp();
        // Room for the worst case, every byte escaped as "&amp;", and for the number's whole buffer.
        char *out = m_output.room(kValueMarkup + 2 * kNumberRoom + kLongestEscape * value.size());
        const auto put = [&out](auto &&bytes) {
            std::memcpy(out, bytes, sizeof bytes - 1);
            out += sizeof bytes - 1;
        };
        put("<P");
        out = putNumber(out);
        if (value.isEmpty()) {
            put("/>\r\n");
        } else {
            *out++ = '>';
            // Values are short: one pass that copies and escapes beats searching for each of the three.
            for (const char c : value) {
                switch (c) {
                case '<': put("&lt;"); break;
                case '&': put("&amp;"); break;
                case '>': put("&gt;"); break;
                default: *out++ = c;
                }
            }
            put("</P");
            out = putNumber(out);
            put(">\r\n");
        }
        m_output.advance(out);
    }

    // The section's end tag, or the whole section as an empty-element tag.
    void finish()
    {
        if (m_written == 0)
            putTag("<", "/>\r\n");
        else
            putTag("</", ">\r\n");
    }

private:
    // The bytes of a value element besides its number (twice) and its value, "<P></P>" and the
    // line end, and those of an empty one besides its number, "<P/>" and the line end.
    static constexpr qsizetype kValueMarkup = 7 + kLineEnd.size();
    static constexpr qsizetype kEmptyValueMarkup = 4 + kLineEnd.size();
    static constexpr qsizetype kLongestEscape = 5; // "&amp;"

    void putTag(QByteArrayView open, QByteArrayView close)
    {
        m_output.put(open);
        m_output.put(m_element);
        m_output.put(close);
    }

    // The decimal number of the next value element, counted up in place.
    void countUp()
    {
        int digit = m_numberLength - 1;
        while (digit >= 0 && m_number[digit] == '9')
            m_number[digit--] = '0';
        if (digit >= 0) {
            ++m_number[digit];
        } else {
            m_number[0] = '1';
            m_number[m_numberLength++] = '0';
        }
    }
    // The whole buffer is copied, a fixed size the compiler does in a move or two; what stands
    // behind the number is written over next.
    char *putNumber(char *out) const
    {
        std::memcpy(out, m_number, sizeof m_number);
        return out + m_numberLength;
    }

    TextOutput &m_output;
    QByteArrayView m_element;
    qint64 m_written = 0;
    // No section has as many as 10^16 values: the text would be larger than a file is read.
    static constexpr int kNumberRoom = 16;
    char m_number[kNumberRoom] = {'0'};
    int m_numberLength = 1;
};

// The own rows as they are written: those without a data code are left out. An empty last value
// ends a section when it is read, so a row that has one and is followed by another would hide
// every row behind it; there it gets the mark the field picker gives a value left empty.
SectionRows writtenRows(const SectionRows &rows, int valuesPerField)
{
    const auto unchanged = [&] {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].dataCode.isEmpty() || (i + 1 < rows.size() && rows[i].value(valuesPerField - 1).isEmpty()))
                return false;
        }
        return true;
    };
    if (unchanged())
        return rows; // shared, not copied
    SectionRows written;
    written.reserve(rows.size());
    for (const FieldRow &row : rows) {
        if (!row.dataCode.isEmpty())
            written.append(row);
    }
    for (qsizetype i = 0; i + 1 < written.size(); ++i) {
        QByteArray &last = written[i].value(valuesPerField - 1);
        last = orLeftEmpty(std::move(last));
    }
    return written;
}

// A carried section straight from the source's document, while its value elements stand as the
// save writes them, P1, P2, ... in order (other elements between them do not count): each value
// is written as it is met, with no row made for it. Fields behind the section's end and fields
// without a data code go with the rest: the user who saves another section never saw them.
// Returns true when the section is written; else the values written so far are the first ones
// that the section's fields give, the rest come from those fields.
bool streamCarried(const ConfigurationFile &source, const SectionFormat &format, ValueWriter &values)
{
    const qint64 first = format.firstValueNumber;
    qint64 highest = 0;
    qint64 lastFilled = 0;
    // Empty values wait for a value behind them: fields of empty values at the end hold nothing,
    // and leaving them out lets the section's own save write the file back.
    qint64 pendingEmpty = 0;
    bool ordered = true;
    // Values in order are within the limit of the elements so far, so they count; a number
    // beyond that limit is out of order, and the fields decide whether it counts.
    source.forEachValueElementSoFar(format.section, [&](qint64 n, QByteArrayView content, bool, bool encoded) {
        if (n != highest + 1)
            return ordered = false;
        highest = n;
        QByteArray decoded;
        QByteArrayView value = content;
        if (encoded) {
            decoded = XmlDocument::decodedContent(content);
            value = decoded;
        }
        if (n < first && format.hasMarker) {
            values.add(QByteArrayView(writtenMarker(value.toByteArray())));
        } else if (value.isEmpty()) {
            ++pendingEmpty;
        } else {
            for (; pendingEmpty > 0; --pendingEmpty)
                values.add({});
            values.add(value);
            lastFilled = n;
        }
        return true;
    });
    if (!ordered)
        return false;
    if (format.hasMarker && highest == 0)
        values.add(kMarker);
    // The last field that holds a value made whole, as its row is.
    for (qint64 n = qMax(lastFilled, first - 1) + 1; n < first + format.valuesPerField * format.fieldCount(lastFilled); ++n)
        values.add({});
    return true;
}

// A carried section's fields as the file holds them, without the fields of empty values only at
// the end, which hold nothing.
SectionRows carriedFields(SectionRows fields, int valuesPerField)
{
    const auto empty = [valuesPerField](const FieldRow &row) {
        for (int j = 0; j < valuesPerField; ++j) {
            if (!row.value(j).isEmpty())
                return false;
        }
        return true;
    };
    while (!fields.isEmpty() && empty(fields.constLast()))
        fields.removeLast();
    return fields;
}

// The marker of the source's section: its first P1, read without the section's rows.
QByteArray foundMarker(const ConfigurationFile &source, const SectionFormat &format)
{
    QByteArray marker;
    if (format.hasMarker) {
        // Number 1 counts wherever it stands.
        source.forEachValueElementSoFar(format.section, [&marker](qint64 n, QByteArrayView content, bool, bool) {
            if (n != 1)
                return true;
            marker = XmlDocument::decodedContent(content);
            return false;
        });
    }
    return marker;
}

WrittenSection ownSection(Section own, const SectionRows &ownRows, const ConfigurationFile &source)
{
    const SectionFormat &format = sectionFormat(own);
    return WrittenSection(format, foundMarker(source, format), writtenRows(ownRows, format.valuesPerField));
}

// Where a text first differs from `bytes`, compared a piece at a time as it is handed on.
class TextComparison
{
public:
    explicit TextComparison(QByteArrayView bytes) : m_bytes(bytes) {}

    void compare(QByteArrayView piece)
    {
        if (m_difference >= 0)
            return;
        const qsizetype common = qMin(piece.size(), m_bytes.size() - m_at);
        if (common == piece.size() && std::memcmp(piece.data(), m_bytes.data() + m_at, size_t(common)) == 0) {
            m_at += piece.size();
            return;
        }
        const auto [mine, theirs] = std::mismatch(piece.cbegin(), piece.cbegin() + common, m_bytes.cbegin() + m_at);
        Q_UNUSED(theirs);
        m_difference = m_at + (mine - piece.cbegin());
    }
    // -1 where the whole text was `bytes`.
    qsizetype difference() const { return m_difference >= 0 || m_at == m_bytes.size() ? m_difference : m_at; }
    bool differs() const { return m_difference >= 0; }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    qsizetype m_difference = -1;
};

// What a save of the saved sections' listed fields would write, compared with the source as the
// save of other rows is made: every part but the saved sections is the same in both and made once.
struct ListedComparison
{
    TextComparison comparison;
    // Per section: the listed fields where they differ from the rows saved; none where they
    // are the same, or the section is carried over.
    std::array<std::optional<WrittenSection>, kSectionFormats.size()> listed;
    bool sharedPart = true; // what the output hands on now is in both texts
};

// The sections a save writes from rows, as they are written.
using OwnedSections = std::array<std::optional<WrittenSection>, kSectionFormats.size()>;

// The one writer of the format. A carried section is written back field by field as it was read,
// so that a save loses nothing of the sections it does not own. With `listed`, whose comparison
// sees what `output` hands on while `sharedPart` holds, the listed fields of an owned section
// are made beside the ones written, for the comparison alone.
void writeDocument(TextOutput &output, const OwnedSections &owned, const ConfigurationFile &source,
                   ListedComparison *listed = nullptr)
{
    output.put(kDeclarationLine);
    output.put("<");
    output.put(kRootElement);
    output.put(">");
    output.put(kRootText);
    for (const SectionFormat &format : kSectionFormats) {
        const std::optional<WrittenSection> &own = owned[size_t(format.section)];
        if (own && listed && listed->listed[size_t(format.section)]) {
            output.finish(); // all before it goes to the comparison
            listed->sharedPart = false;
            ValueWriter values(output, format.element);
            values.write(*own);
            values.finish();
            output.finish();
            TextOutput alone([listed](QByteArrayView piece) {
                listed->comparison.compare(piece);
                return true;
            });
            if (!listed->comparison.differs()) {
                ValueWriter listedValues(alone, format.element);
                listedValues.write(*listed->listed[size_t(format.section)]);
                listedValues.finish();
                alone.finish();
            }
            listed->sharedPart = true;
            continue;
        }
        // The scan proved the source is what a save writes: a section whose fields stay as they
        // are is written as its bytes, without being built again.
        if (source.isScanned() && (!own || source.layoutScan().holds(format.section, own->rows))) {
            output.putWhole(source.layoutScan().sectionBytes(format.section));
            continue;
        }
        ValueWriter values(output, format.element);
        if (own) {
            values.write(*own);
        } else if (!streamCarried(source, format, values)) {
            // The values in order up to the first out of place were written; each was the first
            // of its number, as in the fields.
            SectionContent carried = source.section(format.section);
            QByteArray marker = std::move(carried.marker);
            const WrittenSection section(format, std::move(marker),
                                         carriedFields(std::move(carried.fields), format.valuesPerField));
            values.write(section, values.written());
        }
        values.finish();
    }
    output.put("</");
    output.put(kRootElement);
    output.put(">");
    output.put(kLineEnd);
}

OwnedSections ownedSections(const SavedSections &saved, const ConfigurationFile &source)
{
    OwnedSections owned;
    for (const SectionFormat &format : kSectionFormats) {
        if (const SectionRows *rows = saved.rows(format.section))
            owned[size_t(format.section)].emplace(ownSection(format.section, *rows, source));
    }
    return owned;
}

} // namespace

QByteArray buildConfiguration(const SavedSections &saved, const ConfigurationFile &source, bool *tooLarge)
{
    const OwnedSections owned = ownedSections(saved, source);
    // The carried sections take about what they took in the source; the text grows when that
    // is not enough.
    qsizetype expected = source.text().size() + 256;
    for (const std::optional<WrittenSection> &section : owned)
        expected += section ? ValueWriter::sizeOf(*section) : 0;
    TextOutput output(expected);
    writeDocument(output, owned, source);
    if (tooLarge)
        *tooLarge = output.tooLarge();
    return output.takeText();
}

QByteArray buildConfiguration(Section own, const SectionRows &ownRows, const ConfigurationFile &source, bool *tooLarge)
{
    return buildConfiguration(SavedSections(own, ownRows), source, tooLarge);
}

WrittenDocument writeConfiguration(const TextDrain &drain, const SavedSections &saved, const ConfigurationFile &source,
                                   const SavedSections *listedRows, QByteArrayView listedBytes)
{
    const OwnedSections owned = ownedSections(saved, source);
    std::optional<ListedComparison> listed;
    if (listedRows) {
        listed.emplace(ListedComparison{TextComparison(listedBytes), {}});
        for (const SectionFormat &format : kSectionFormats) {
            const SectionRows *rows = saved.rows(format.section);
            const SectionRows *asListed = listedRows->rows(format.section);
            // The same rows need not be made twice.
            if (rows && asListed && (asListed->constData() != rows->constData() || asListed->size() != rows->size()))
                listed->listed[size_t(format.section)].emplace(ownSection(format.section, *asListed, source));
        }
    }
    const TextDrain both = [&](QByteArrayView piece) {
        if (listed->sharedPart)
            listed->comparison.compare(piece);
        return drain(piece);
    };
    TextOutput output(listed ? both : drain);
    writeDocument(output, owned, source, listed ? &*listed : nullptr);
    WrittenDocument written;
    written.tooLarge = output.tooLarge();
    written.written = output.finish();
    written.listedDifference = listed ? listed->comparison.difference() : -1;
    return written;
}

qsizetype firstDifferenceOfSave(const SavedSections &saved, const ConfigurationFile &source, QByteArrayView bytes)
{
    const OwnedSections owned = ownedSections(saved, source);
    TextComparison comparison(bytes);
    TextOutput output([&comparison](QByteArrayView piece) {
        comparison.compare(piece);
        return !comparison.differs(); // the rest need not be handed on
    });
    writeDocument(output, owned, source);
    output.finish();
    return comparison.difference();
}

qsizetype firstDifferenceOfSave(Section own, const SectionRows &ownRows, const ConfigurationFile &source,
                                QByteArrayView bytes)
{
    return firstDifferenceOfSave(SavedSections(own, ownRows), source, bytes);
}

} // namespace orvanta
