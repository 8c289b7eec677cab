#pragma once

// How the commands print fields: list's tab-separated lines, JSON strings, export's CSV, check's
// findings, and the differences of two listings as text and as JSON.
//
// - Values stay in code page 1251 until a whole listing is converted to UTF-8: every byte these
//   functions treat specially is ASCII, the same in both.
// - Rows in the differences count from 1, as list prints them.

#include "configurationcheck.h"
#include "fieldrow.h"
#include "rowalignment.h"
#include "sections.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace orvanta::cli {

struct Source;

// Keeps one field on one line: backslash, TAB, CR and LF inside a value are written escaped.
// These are the same bytes in code page 1251, so a listing is escaped first and converted whole.
void appendListValue(QByteArray &out, const QByteArray &value);
void appendListLine(QByteArray &out, const FieldRow &row, bool dictionary);
// A JSON string of code page 1251 bytes, escaped as RFC 8259 asks; the quote, the backslash and
// the control characters are the same bytes in UTF-8. QJsonDocument would build a tree of every
// field first, which took nearly four times as long as the whole listing.
void appendJsonString(QByteArray &out, const QByteArray &value);

QByteArray csvHeader(Section section);
// A spreadsheet runs a cell that begins with one of these as a formula.
bool beginsAsFormula(QByteArrayView cell);
// A leading ' keeps a spreadsheet from running a cell; import takes it off again where it stands
// before what would run or before another ', so that a value that begins with ' comes back too.
bool beginsWithFormulaQuote(QByteArrayView cell);

struct CsvForm
{
    char delimiter = ',';
    bool quoteFormulas = false;
};

// The section as CSV, in code page 1251. `*formula` is set to the place of the first cell that a
// spreadsheet may run, when it is left as it is.
QByteArray csvOf(Section section, const SectionRows &rows, const CsvForm &form = {}, QString *formula = nullptr);
QJsonObject jsonOf(const FieldRow &row, bool dictionary);

// check's findings, one per line: PREFIX FILE:LINE:COLUMN: what.
QByteArray checkLines(const Source &source, const QVector<CheckFinding> &findings, const QString &prefix);
// The same findings as JSON objects of "line", "column" (from 1) and "what".
QJsonArray jsonFindings(const Source &source, const QVector<CheckFinding> &findings);

// One section's differences, one per line: "SECTION: added ROW: values", "removed ROW", "moved
// FROM -> TO", and "changed ROW" followed by "into ROW" with the new values; values as list
// prints them, rows from 1.
void appendDifferences(QByteArray &out, Section section, const SectionRows &a, const SectionRows &b,
                       const QVector<RowChange> &changes);
QJsonObject jsonDifferences(Section section, const SectionRows &a, const SectionRows &b, const QVector<RowChange> &changes);

} // namespace orvanta::cli
