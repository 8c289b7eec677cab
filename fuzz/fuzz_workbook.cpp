// Fuzzes the reading of a workbook, whose bytes come from whoever saved it: whatever they are,
// firstSheetOf() gives rows of text or a refusal, never both, and a sheet written from its rows
// reads back as those rows.
//
// - The input is the workbook's bytes (fuzz/seeds holds workbooks that export wrote).
// - Rows read are written again with workbookOf() only when they are few and short, which keeps
//   each run quick.

#include "fuzzcheck.h"
#include "workbook.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace orvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbook::Read read = workbook::firstSheetOf(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    FUZZ_CHECK(read.error.isEmpty() || read.rows.isEmpty());
    if (!read.error.isEmpty() || read.rows.isEmpty() || read.rows.size() > 50)
        return 0;
    workbook::Sheet sheet;
    sheet.name = QStringLiteral("sheet");
    for (const QStringList &row : read.rows) {
        if (row.size() > 10)
            return 0;
    }
    qsizetype width = 0;
    for (const QStringList &row : read.rows)
        width = std::max(width, row.size());
    sheet.header = read.rows.first();
    sheet.header.resize(width);
    for (qsizetype r = 1; r < read.rows.size(); ++r) {
        QStringList row = read.rows.at(r);
        row.resize(width);
        sheet.rows.append(row);
    }
    const workbook::Written written = workbook::workbookOf(sheet);
    if (!written.error.isEmpty())
        return 0; // a cell too long for a workbook, or a character XML cannot hold
    const workbook::Read again = workbook::firstSheetOf(written.bytes);
    FUZZ_CHECK(again.error.isEmpty());
    // Trailing empty cells and rows are left off as they were read.
    FUZZ_CHECK(again.rows.size() <= read.rows.size());
    for (qsizetype r = 0; r < again.rows.size(); ++r) {
        for (qsizetype c = 0; c < width; ++c)
            FUZZ_CHECK(again.rows.at(r).value(c) == read.rows.at(r).value(c));
    }
    return 0;
}
