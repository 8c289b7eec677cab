#pragma once

// A section's fields as a workbook: what export writes with -o FILE.xlsx or --format xlsx, and
// what import reads from a workbook. The workbook itself is workbook.h's; this file gives it the
// section's columns, its catalogue and its values, and holds the values to the rules a field has.

#include "invocation.h"

#include <QByteArrayView>
#include <QString>

namespace orvanta::cli {

// Whether an export to `output` (a path, or - for the standard output) writes a workbook: by
// --format xlsx, or by the name's .xlsx when no --format is given.
bool exportsWorkbook(const Invocation &invocation, const QString &output);

// Writes SECTION of FILE as a workbook to `output`; a value longer than a cell holds fails,
// naming its field, and writes nothing.
int exportWorkbook(Invocation &invocation, Section section, const QString &output);

// The first sheet's rows as fields. A cell that is not text (a number, a date, a formula, an
// error), a header other than the section's columns, a cell beyond them, a row without a data
// code and a value that a field cannot hold fail, naming the cell.
SectionRows workbookRows(Section section, QByteArrayView bytes, const QString &label);

} // namespace orvanta::cli
