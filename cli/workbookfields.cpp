// A section's fields as a workbook: export's sheet, import's rows.

#include "workbookfields.h"

#include "outputformats.h"
#include "workbook.h"
#include "writesession.h"

#include "catalogues.h"
#include "codepage.h"
#include "configurationsave.h"

#include <QFileInfo>

namespace orvanta::cli {
namespace {

// Taken from the CSV header, so both kinds of export name the columns alike; export writes these
// names as row 1 and import compares row 1 with them. The split relies on no name holding a comma.
QStringList columnNames(Section section)
{
    return QString::fromLatin1(csvHeader(section)).split(u',');
}

// The words a message names a column of a field with.
const char *const kValueNames[] = {"data code", "name", "dictionary"};

} // namespace

// A given --format decides alone, so with another format even a name ending in .xlsx gets no
// workbook.
bool exportsWorkbook(const Invocation &invocation, const QString &output)
{
    if (invocation.format)
        return *invocation.format == QLatin1String("xlsx");
    return output != u'-' && output.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

// The whole workbook is made in memory before the target is touched, so a value that does not fit
// a cell is reported with nothing written.
int exportWorkbook(Invocation &invocation, Section section, const QString &output)
{
    if (invocation.delimiter || invocation.formulas)
        invocation.usage(QStringLiteral("--%1 is for CSV; a workbook's cells are text, which a spreadsheet neither splits "
                                        "nor runs")
                                 .arg(invocation.delimiter ? QStringLiteral("delimiter") : QStringLiteral("formulas")));
    // From here on an empty target stands for the standard output.
    const QString target = output == u'-' ? QString() : absolutePath(output);
    workbook::Sheet sheet;
    sheet.name = QLatin1String(sectionFormat(section).name);
    sheet.header = columnNames(section);
    QString label;
    SectionRows rows;
    {
        // The source lives just for this block; the rows, the label and the time are copied out
        // for use after it is gone.
        const Source source = readSource(invocation.streams, invocation.arguments.at(0), false, false, Failed);
        rows = source.file.listedFields(section);
        label = source.label;
        // The file's own time, so that exporting the same file again gives the same bytes.
        sheet.created = source.path.isEmpty() ? QDateTime::currentDateTimeUtc()
                                              : QFileInfo(source.path).lastModified().toUTC();
    }
    const int values = int(sheet.header.size());
    sheet.rows.reserve(rows.size());
    for (const FieldRow &row : rows) {
        QStringList cells;
        for (int c = 0; c < values; ++c)
            cells.append(fromCp1251(row.value(c)));
        sheet.rows.append(cells);
    }
    QStringList codes;
    for (const char *code : sectionCatalogue(section))
        codes.append(QString::fromUtf8(code));
    // The entries stand in the order of the columns: the catalogue's codes for the data code,
    // nothing for the name, then the two words for the dictionary where the section has one.
    sheet.choices = {codes, {}};
    if (sectionFormat(section).hasDictionary())
        sheet.choices.append({QStringLiteral("Да"), QStringLiteral("Нет")});

    const workbook::Written written = workbook::workbookOf(sheet);
    const QString where = target.isEmpty() ? QStringLiteral("the standard output") : shownPath(target);
    // Row 0 of the sheet is the header and -1 means that no cell is to blame, so just rows above 0
    // are fields. Sheet row 3 is rows.at(2), which the message calls field 3.
    if (!written.error.isEmpty() && written.errorRow > 0) {
        const qsizetype field = written.errorRow - 1;
        fail(Failed, QStringLiteral("nothing written to %1: field %2 of section %3 of %4 (%5): its %6 holds %7; "
                                    "export it as CSV, which holds any length")
                             .arg(where).arg(field + 1)
                             .arg(QLatin1String(sectionFormat(section).name), label, fromCp1251(rows.at(field).dataCode),
                                  QLatin1String(kValueNames[written.errorColumn]), written.error));
    }
    if (!written.error.isEmpty())
        fail(Failed, QStringLiteral("nothing written to %1: %2").arg(where, written.error));
    if (target.isEmpty()) {
        print(invocation.streams, written.bytes);
        return Done;
    }
    writeOutputFile(target, [&](const TextDrain &drain) { return drain(written.bytes); });
    return Done;
}

// The checks rely on fail() not coming back: the code behind each one uses what it has
// established.
SectionRows workbookRows(Section section, QByteArrayView bytes, const QString &label)
{
    const workbook::Read read = workbook::firstSheetOf(bytes);
    if (!read.error.isEmpty())
        fail(Failed, QStringLiteral("%1: %2").arg(label, read.error));
    const QStringList names = columnNames(section);
    // The emptiness test must come first, as first() needs an element. The names must match
    // exactly, in number, order and letter case.
    if (read.rows.isEmpty() || read.rows.first() != names)
        fail(Failed, QStringLiteral("%1: row 1 of the first sheet is not the header %2, the columns of section %3")
                             .arg(label, names.join(QStringLiteral(", ")), QLatin1String(sectionFormat(section).name)));
    SectionRows rows;
    rows.reserve(read.rows.size() - 1);
    for (qsizetype r = 1; r < read.rows.size(); ++r) {
        const QStringList &cells = read.rows.at(r);
        // The reader cuts each row after its last cell with text, so in a row longer than the
        // header the last cell is one that holds text.
        if (cells.size() > names.size())
            fail(Failed, QStringLiteral("%1: cell %2 holds text beyond the header's %3 columns")
                                 .arg(label, workbook::cellName(r, cells.size() - 1)).arg(names.size()));
        FieldRow row;
        for (int c = 0; c < names.size(); ++c) {
            // A row cut short by the reader gives empty strings for its missing cells.
            const QString value = cells.value(c);
            const auto refuse = [&](const QString &why) {
                fail(Failed, QStringLiteral("%1: cell %2 (%3): %4").arg(label, workbook::cellName(r, c), names.at(c), why));
            };
            if (value.contains(QChar(0xFEFF)))
                refuse(QStringLiteral("a byte-order mark (U+FEFF) inside the cell"));
            // A cell holds at most what a field may; import takes any length it can hold.
            const QString refused = refusedValue(value, kAnyLength);
            if (!refused.isEmpty())
                refuse(refused);
            row.value(c) = toCp1251(value);
        }
        // A blank row between filled ones arrives without cells and is refused here; blank rows at
        // the end were already left off by the reader.
        if (row.dataCode.isEmpty())
            fail(Failed, QStringLiteral("%1: cell %2 (code): the data code is empty").arg(label, workbook::cellName(r, 0)));
        rows.append(row);
    }
    return rows;
}

} // namespace orvanta::cli
