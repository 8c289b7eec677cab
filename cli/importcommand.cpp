// import: a section's fields replaced with the rows of a CSV or of a workbook (workbookfields.cpp).

#include "invocation.h"
#include "outputformats.h"
#include "workbook.h"
#include "workbookfields.h"
#include "writesession.h"

#include "codepage.h"
#include "csvtext.h"

#include <QStringDecoder>

#include <algorithm>

namespace orvanta::cli {
namespace {

// Whether a text that is not UTF-8 as a whole is mostly UTF-8 all the same: more of its bytes
// beyond ASCII stand in UTF-8's sequences than outside them. Code page 1251 text makes such a
// sequence only now and then ("Пётр" holds CF B8, which is U+03F8), while UTF-8 that a few bytes
// of another encoding damaged keeps most of its own.
bool mostlyUtf8(QByteArrayView bytes)
{
    const auto nonAscii = [](QByteArrayView part) {
        return std::count_if(part.begin(), part.end(), [](char c) { return uchar(c) >= 0x80; });
    };
    qsizetype inUtf8 = 0;
    qsizetype outside = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype bad = firstNonUtf8(bytes.sliced(at));
        if (bad < 0) {
            inUtf8 += nonAscii(bytes.sliced(at));
            break;
        }
        inUtf8 += nonAscii(bytes.sliced(at, bad));
        ++outside;
        at += bad + 1;
    }
    return inUtf8 > outside;
}

// The CSV's rows as fields, or an error naming the row and column that the picker would refuse.
SectionRows csvRows(Section section, QByteArray bytes, const QString &label)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")
        || (bytes.size() > 1 && (bytes.at(0) == '\0') != (bytes.at(1) == '\0')))
        fail(Failed, QStringLiteral("%1: the text is UTF-16; import takes UTF-8 or code page 1251").arg(label));
    // A spreadsheet's "CSV UTF-8" begins with the mark; its plain CSV is the system's code page.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    if (marked)
        bytes.remove(0, 3);
    bool utf8 = marked;
    if (!marked) {
        QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = whole.decode(bytes);
        utf8 = !whole.hasError();
    }
    const bool damagedUtf8 = !utf8 && mostlyUtf8(bytes);
    const char delimiter = csv::delimiterOf(bytes);
    csv::Parsed parsed = csv::parse(bytes, delimiter);
    bytes.clear();
    if (!parsed.error.isEmpty())
        fail(Failed, QStringLiteral("%1: row %2, column %3: %4").arg(label).arg(parsed.errorRecord).arg(parsed.errorField).arg(parsed.error));
    // A spreadsheet saves the empty cells right of the columns and the empty rows below them as
    // delimiters: they are no part of the fields.
    QVector<csv::Record> &records = parsed.records;
    const auto empty = [](const QByteArray &field) { return field.isEmpty(); };
    while (!records.isEmpty() && std::all_of(records.constLast().fields.cbegin(), records.constLast().fields.cend(), empty))
        records.removeLast();
    const QByteArray header = csvHeader(section);
    const QList<QByteArray> names = header.split(',');
    for (csv::Record &record : records) {
        while (record.fields.size() > names.size() && record.fields.constLast().isEmpty())
            record.fields.removeLast();
    }
    // UTF-8 with a few bytes of another encoding read as code page 1251 would turn every letter
    // of it into two ("Имя" into "РРјСЏ"): refused at the first cell that is not UTF-8.
    if (damagedUtf8) {
        for (const csv::Record &record : records) {
            for (qsizetype c = 0; c < record.fields.size(); ++c) {
                if (firstNonUtf8(record.fields.at(c)) < 0)
                    continue;
                const QString column = c < names.size() ? QStringLiteral(" (%1)").arg(QString::fromLatin1(names.at(c))) : QString();
                fail(Failed, QStringLiteral("%1: row %2, column %3%4: not UTF-8, though most of the text is; save the CSV "
                                            "as UTF-8 throughout")
                                     .arg(label).arg(record.number).arg(c + 1).arg(column));
            }
        }
    }
    if (records.isEmpty() || records.first().fields != QVector<QByteArray>(names.cbegin(), names.cend()))
        fail(Failed, QStringLiteral("%1: row 1: the header is not %2, the columns of section %3")
                             .arg(label, QString::fromLatin1(QByteArray(header).replace(',', delimiter)),
                                  QLatin1String(sectionFormat(section).name)));
    SectionRows rows;
    rows.reserve(records.size() - 1);
    for (qsizetype r = 1; r < records.size(); ++r) {
        const csv::Record &record = records.at(r);
        if (record.fields.size() != names.size())
            fail(Failed, QStringLiteral("%1: row %2: %3 columns, not the %4 of the header")
                                 .arg(label).arg(record.number).arg(record.fields.size()).arg(names.size()));
        FieldRow row;
        for (int c = 0; c < names.size(); ++c) {
            const QByteArray &cell = record.fields.at(c);
            const auto where = [&] {
                return QStringLiteral("%1: row %2, column %3 (%4)").arg(label).arg(record.number).arg(c + 1)
                        .arg(QString::fromLatin1(names.at(c)));
            };
            QString value;
            if (utf8) {
                // A mark at a cell's start is kept, to be refused below instead of dropped.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
                value = decoder.decode(cell);
                if (decoder.hasError())
                    fail(Failed, QStringLiteral("%1: not UTF-8, though the text begins with UTF-8's byte-order mark").arg(where()));
            } else {
                value = fromCp1251(cell);
            }
            if (value.contains(QChar(0xFEFF)))
                fail(Failed, QStringLiteral("%1: a byte-order mark (U+FEFF) inside the cell").arg(where()));
            // Every length that export writes comes back; the picker's boxes keep their own limits.
            const QString refused = refusedValue(value, kAnyLength);
            if (!refused.isEmpty())
                fail(Failed, QStringLiteral("%1: %2").arg(where(), refused));
            QByteArray &stored = row.value(c);
            stored = utf8 ? toCp1251(value) : cell;
            if (beginsWithFormulaQuote(stored))
                stored.remove(0, 1);
        }
        if (row.dataCode.isEmpty())
            fail(Failed, QStringLiteral("%1: row %2, column 1 (code): the data code is empty").arg(label).arg(record.number));
        rows.append(row);
    }
    return rows;
}

} // namespace

int importCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    if (invocation.arguments.at(0) == u'-' && invocation.arguments.at(2) == u'-')
        invocation.usage(QStringLiteral("only one of FILE and CSV can be the standard input"));
    // The CSV is read first: its refusals come before the lock is taken.
    QString label;
    QByteArray bytes = readInput(invocation.streams, invocation.arguments.at(2), &label);
    if (label.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) && !workbook::looksLikeWorkbook(bytes))
        fail(Failed, QStringLiteral("%1: not a workbook: an .xlsx file is a zip archive, and this is none").arg(label));
    // Excel 97-2003's .xls, an OLE compound file, is neither CSV nor a workbook of XML.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        fail(Failed, QStringLiteral("%1: an Excel 97-2003 workbook (.xls), which import does not read: save it as .xlsx or as CSV")
                             .arg(label));
    const SectionRows rows = workbook::looksLikeWorkbook(bytes) ? workbookRows(section, bytes, label)
                                                                : csvRows(section, std::move(bytes), label);
    WriteSession session(invocation, true);
    const SectionRows asRead = session.rows(section);
    // A sheet emptied by mistake would wipe the section.
    if (rows.isEmpty() && !asRead.isEmpty() && !invocation.force)
        fail(Refused, QStringLiteral("nothing written to %1: %2 has no rows and would remove %3 of section %4; --force writes it")
                              .arg(writtenName(invocation), label,
                                   asRead.size() == 1 ? QStringLiteral("its one field")
                                                      : QStringLiteral("all %1 fields").arg(asRead.size()),
                                   QLatin1String(sectionFormat(section).name)));
    // What the import changes, in diff's text on stderr, so that a value a spreadsheet changed is
    // seen; --dry-run prints it on stdout instead.
    const QByteArray change = invocation.dryRun || invocation.quiet ? QByteArray() : session.changeText(SavedSections(section, rows));
    const int code = commitRows(invocation, session, section, rows, &asRead);
    if (code == Done)
        invocation.streams.err.write(change);
    return code;
}

} // namespace orvanta::cli
