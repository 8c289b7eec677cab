// How the commands print fields: tab-separated lines, JSON and CSV, and the differences of two
// listings.

#include "outputformats.h"

#include "codepage.h"
#include "csvtext.h"
#include "invocation.h"

#include <QJsonArray>

#include <algorithm>

namespace orvanta::cli {

// The backslash is escaped along with the separators so that the output can be read back without
// doubt: a tab becomes \t, while a backslash followed by the letter t becomes \\t.
void appendListValue(QByteArray &out, const QByteArray &value)
{
    const auto special = [](char c) { return c == '\\' || c == '\t' || c == '\r' || c == '\n'; };
    // A value with nothing to escape is appended in one piece, and the loop below runs only for
    // the others.
    if (std::none_of(value.cbegin(), value.cend(), special)) {
        out.append(value);
        return;
    }
    for (const char c : value) {
        switch (c) {
        case '\\': out.append("\\\\"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        default: out.append(c);
        }
    }
}

// Adds no line end, so that callers can place the line within their own: listCommand() ends it at
// once, and appendDifferences() puts text before it. A tab inside a value is escaped, so each real
// tab separates two columns.
void appendListLine(QByteArray &out, const FieldRow &row, bool dictionary)
{
    appendListValue(out, row.dataCode);
    out.append('\t');
    appendListValue(out, row.name);
    if (dictionary) {
        out.append('\t');
        appendListValue(out, row.dictionary);
    }
}

// A JSON string of code page 1251 bytes, escaped as RFC 8259 asks; the quote, the backslash and
// the control characters are the same bytes in UTF-8. QJsonDocument would build a tree of every
// field first, which took nearly four times as long as the whole listing.
void appendJsonString(QByteArray &out, const QByteArray &value)
{
    out.append('"');
    // The cast matters where char is signed: the Cyrillic bytes of code page 1251 lie above 0x7F
    // and would compare as negative, and so as control characters.
    const auto special = [](char c) { return c == '"' || c == '\\' || uchar(c) < 0x20; };
    if (std::none_of(value.cbegin(), value.cend(), special)) {
        out.append(value).append('"');
        return;
    }
    for (const char c : value) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (uchar(c) < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00").append(hex[uchar(c) >> 4]).append(hex[uchar(c) & 15]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// The columns named here must match the number of values csvOf() writes in each row, which rests
// on the same hasDictionary() test. csvOf() also replaces the commas, so a column name must not
// contain one.
QByteArray csvHeader(Section section)
{
    return sectionFormat(section).hasDictionary() ? QByteArray("code,name,dictionary") : QByteArray("code,name");
}

bool beginsAsFormula(QByteArrayView cell)
{
    return !cell.isEmpty() && QByteArrayView("=+-@\t\r").contains(cell.front());
}

// A leading ' keeps a spreadsheet from running a cell; import takes it off again where it stands
bool beginsWithFormulaQuote(QByteArrayView cell)
{
    // True for '=1 and for ''x, but not for 'abc or a lone quote. Only a value that import would
    // take for a quoted one needs a further quote.
    return cell.size() > 1 && cell.front() == '\'' && (beginsAsFormula(cell.sliced(1)) || cell.at(1) == '\'');
}

// Writes a header and one record for each row, still in code page 1251; exportCommand() converts
// the result. When formula is given and empty, it receives the place of the first formula-like
// cell that was written without a quote.
QByteArray csvOf(Section section, const SectionRows &rows, const CsvForm &form, QString *formula)
{
    QByteArray header = csvHeader(section);
    header.replace(',', form.delimiter);
    QByteArray out = header + csv::kRecordEnd.toByteArray();
    const int values = sectionFormat(section).hasDictionary() ? 3 : 2;
    QByteArray quoted;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < values; ++c) {
            if (c)
                out.append(form.delimiter);
            const QByteArray &value = rows.at(r).value(c);
            const bool formulaLike = beginsAsFormula(value);
            // A value that already looks quoted gets one more quote whatever the form says, or
            // import would strip a quote that belongs to it: '=1 is written as ''=1. A plain =1
            // gets its quote only with quoteFormulas.
            if (beginsWithFormulaQuote(value) || (formulaLike && form.quoteFormulas)) {
                quoted = '\'' + value;
                csv::appendField(out, quoted, form.delimiter);
                continue;
            }
            // Only the first such cell is noted, as the string is no longer empty after it. The
            // header is row 1 and r counts from 0, so the first field is row 2, as a spreadsheet
            // numbers it.
            if (formulaLike && formula && formula->isEmpty())
                *formula = QStringLiteral("row %1, column %2").arg(r + 2).arg(c + 1);
            csv::appendField(out, value, form.delimiter);
        }
        out.append(csv::kRecordEnd);
    }
    return out;
}

// The values are decoded because QJsonObject holds Unicode text, unlike appendJsonString(), which
// leaves them in code page 1251. A section without a dictionary gets no such key at all, not an
// empty one.
QJsonObject jsonOf(const FieldRow &row, bool dictionary)
{
    QJsonObject object{{QStringLiteral("code"), fromCp1251(row.dataCode)}, {QStringLiteral("name"), fromCp1251(row.name)}};
    if (dictionary)
        object.insert(QStringLiteral("dictionary"), fromCp1251(row.dictionary));
    return object;
}
// Gives each finding a line of its own, LABEL:LINE:COLUMN: and what was found, with the prefix set
// directly before the label. No findings give an empty result.
QByteArray checkLines(const Source &source, const QVector<CheckFinding> &findings, const QString &prefix)
{
    // The findings come in the order of the text, so one pass counts the lines of them all.
    TextPlaceCounter places(source.file.text());
    QByteArray out;
    for (const CheckFinding &finding : findings) {
        const TextPlace place = places.placeOf(finding.offset);
        out.append(QStringLiteral("%1%2:%3:%4: %5\n").arg(prefix, source.label).arg(place.line).arg(place.column)
                           .arg(finding.what).toUtf8());
    }
    return out;
}

QJsonArray jsonFindings(const Source &source, const QVector<CheckFinding> &findings)
{
    // A counter of its own, started at the beginning of the text: one that had already passed the
    // findings could not serve again for a single forward pass. The findings must therefore come
    // in the order of their offsets here too.
    TextPlaceCounter places(source.file.text());
    QJsonArray out;
    for (const CheckFinding &finding : findings) {
        const TextPlace place = places.placeOf(finding.offset);
        out.append(QJsonObject{{QStringLiteral("line"), qint64(place.line)}, {QStringLiteral("column"), qint64(place.column)},
                               {QStringLiteral("what"), finding.what}});
    }
    return out;
}

// In a change, from is an index into a and to an index into b, both counted from 0 and printed
// from 1. Mixing the two up would name the wrong field or read past the end of the shorter
// listing.
void appendDifferences(QByteArray &out, Section section, const SectionRows &a, const SectionRows &b,
                       const QVector<RowChange> &changes)
{
    const bool dictionary = sectionFormat(section).hasDictionary();
    const QByteArray name = sectionFormat(section).name;
    for (const RowChange &change : changes) {
        out.append(name).append(": ");
        switch (change.kind) {
        case RowChange::Added:
            out.append("added ").append(QByteArray::number(change.to + 1)).append(": ");
            appendListLine(out, b.at(change.to), dictionary);
            break;
        case RowChange::Removed:
            out.append("removed ").append(QByteArray::number(change.from + 1)).append(": ");
            appendListLine(out, a.at(change.from), dictionary);
            break;
        case RowChange::Moved:
            out.append("moved ").append(QByteArray::number(change.from + 1)).append(" -> ")
                    .append(QByteArray::number(change.to + 1)).append(": ");
            // The field is shown as it stands in b, at its new place.
            appendListLine(out, b.at(change.to), dictionary);
            break;
        case RowChange::Changed:
            out.append("changed ").append(QByteArray::number(change.from + 1)).append(": ");
            appendListLine(out, a.at(change.from), dictionary);
            // A changed field takes two lines, each beginning with the section's name: with from 2
            // and to 3, the old field is told as "changed 3" and the new one as "into 4".
            out.append('\n').append(name).append(": into ").append(QByteArray::number(change.to + 1)).append(": ");
            appendListLine(out, b.at(change.to), dictionary);
            break;
        }
        // Ends the line for every kind of change, so the cases above leave it out.
        out.append('\n');
    }
}

// Gives the same changes as appendDifferences(), sorted into four arrays by kind; within each
// array they keep the order of changes. Rows are counted from 1 here too.
QJsonObject jsonDifferences(Section section, const SectionRows &a, const SectionRows &b, const QVector<RowChange> &changes)
{
    const bool dictionary = sectionFormat(section).hasDictionary();
    // Where apply puts an added or moved field: after the field of this code.
    const auto codeBefore = [&](qsizetype row) { return row ? QJsonValue(fromCp1251(b.at(row - 1).dataCode)) : QJsonValue(); };
    QJsonArray added, removed, changed, moved;
    for (const RowChange &change : changes) {
        switch (change.kind) {
        case RowChange::Added:
            // "after" is the code of the field that comes just before this one in b: for index 3
            // that is the code at index 2. At index 0 there is none, and the value is null.
            added.append(QJsonObject{{QStringLiteral("row"), change.to + 1}, {QStringLiteral("field"), jsonOf(b.at(change.to), dictionary)},
                                     {QStringLiteral("after"), codeBefore(change.to)}});
            break;
        case RowChange::Removed:
            removed.append(QJsonObject{{QStringLiteral("row"), change.from + 1}, {QStringLiteral("field"), jsonOf(a.at(change.from), dictionary)}});
            break;
        case RowChange::Moved:
            moved.append(QJsonObject{{QStringLiteral("from"), change.from + 1}, {QStringLiteral("to"), change.to + 1},
                                     {QStringLiteral("field"), jsonOf(b.at(change.to), dictionary)},
                                     {QStringLiteral("after"), codeBefore(change.to)}});
            break;
        case RowChange::Changed:
            changed.append(QJsonObject{{QStringLiteral("from"), change.from + 1}, {QStringLiteral("to"), change.to + 1},
                                       {QStringLiteral("old"), jsonOf(a.at(change.from), dictionary)},
                                       {QStringLiteral("new"), jsonOf(b.at(change.to), dictionary)}});
            break;
        }
    }
    // The four keys are present even when their arrays are empty, so a script can read each one
    // without testing for it first.
    return QJsonObject{{QStringLiteral("added"), added}, {QStringLiteral("removed"), removed},
                       {QStringLiteral("changed"), changed}, {QStringLiteral("moved"), moved}};
}

} // namespace orvanta::cli
