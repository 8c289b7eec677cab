#pragma once

// Reading and writing CSV as RFC 4180 defines it, for export and import. Neither Qt nor any
// library that both Debian and the MinGW build offer reads and writes CSV, and it takes few
// lines, so the code is our own.
//
// - Fields are bytes: UTF-8 or code page 1251 alike, since every character that CSV gives a
//   meaning to is ASCII in both.
// - Records are written with CR LF (kRecordEnd) and read with CR LF or LF.
//
// Error handling: parse() stops at the first fault and returns no records, only the error and
// the record and field where it stands, both counted from 1.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

namespace orvanta::cli::csv {

// Appends one field, quoted when it contains a quote, the delimiter, CR or LF. The caller puts
// the delimiter between fields and kRecordEnd after the last one.
void appendField(QByteArray &out, QByteArrayView field, char delimiter = ',');
inline constexpr QByteArrayView kRecordEnd = "\r\n";

struct Record
{
    qsizetype number = 0; // the line number from 1, as a spreadsheet shows it, blank lines included
    QVector<QByteArray> fields;
};

struct Parsed
{
    QVector<Record> records;
    QString error;          // empty when the text is valid CSV
    qsizetype errorRecord = 0;
    qsizetype errorField = 0;
};

// Splits `text` into records. Records end with CR LF or LF; a blank line is skipped rather than
// read as a record of one empty field. A quote inside an unquoted field, text after a closing
// quote, a quoted field that is never closed and a CR without LF are errors.
Parsed parse(QByteArrayView text, char delimiter = ',');

// Guesses the delimiter a spreadsheet used from the first line: whichever of comma, semicolon
// and TAB comes first outside quotes; a comma when none of them does.
char delimiterOf(QByteArrayView text);

} // namespace orvanta::cli::csv
