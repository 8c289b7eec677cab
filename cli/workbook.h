#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Excel workbooks (.xlsx) whose every cell is text, so that a spreadsheet keeps "007" as "007"
// and "=1+1" as "=1+1". Written with libxlsxwriter; read with minizip and pugixml. Knows nothing
// of sections: the caller hands it the header, the rows and the drop-downs, and gets back text.
//
// Writing: workbookOf() gives the bytes of a workbook of one sheet, or why it could not be made
// (a cell too long, no temporary folder); it writes nothing but its own temporary files, which it
// removes. Reading: firstSheetOf() gives the first sheet's rows, or the first cell that holds
// something other than text (a number, a date, a formula, an error, a truth value), named as a
// spreadsheet names it ("B3"), or why the bytes are not a workbook.
namespace orvanta::workbook {

// What one cell of a workbook holds at most, as Excel counts (UTF-16 units).
inline constexpr qsizetype kMaxCellLength = 32767;

struct Sheet
{
    QString name;               // the sheet's tab
    QStringList header;         // the first row, bold, kept in view while scrolling
    QVector<QStringList> rows;  // each as long as the header
    // For each column, the values its drop-down offers, or none; another value may be typed all
    // the same.
    QVector<QStringList> choices;
    // The creation time in the workbook's properties: the same sheet and time give the same bytes.
    QDateTime created;
};

struct Written
{
    QByteArray bytes;
    QString error; // empty when the workbook was made
    // The cell that made it fail, from 0, where one did.
    qsizetype errorRow = -1, errorColumn = -1;
};

Written workbookOf(const Sheet &sheet);

struct Read
{
    // The first sheet's rows from row 1, each up to its last cell that is not empty; rows after
    // the last such cell are left off, and a row with no such cell is empty.
    QVector<QStringList> rows;
    QString error; // empty when every cell that holds anything holds text
};

Read firstSheetOf(QByteArrayView bytes);

// Whether `bytes` begin as a zip archive does, as every .xlsx does.
bool looksLikeWorkbook(QByteArrayView bytes);

// "B3" for row 2 and column 1, both from 0.
QString cellName(qsizetype row, qsizetype column);

} // namespace orvanta::workbook
