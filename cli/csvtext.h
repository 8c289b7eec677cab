#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

// CSV as RFC 4180 has it. Neither Qt nor a library that Debian and the MinGW build both offer
// reads and writes it, and it takes few lines: these are ours.
namespace orvanta::cli::csv {

// Appends one field, quoted when it holds a quote, the delimiter, CR or LF. The bytes may be UTF-8
// or code page 1251: the characters that matter are ASCII in both.
void appendField(QByteArray &out, QByteArrayView field, char delimiter = ',');
inline constexpr QByteArrayView kRecordEnd = "\r\n";

struct Record
{
    qsizetype number = 0; // from 1, as a spreadsheet numbers its rows, blank ones included
    QVector<QByteArray> fields;
};

struct Parsed
{
    QVector<Record> records;
    QString error;          // empty when the text is CSV
    qsizetype errorRecord = 0;
    qsizetype errorField = 0;
};

// Records end with CR LF or LF; a record of one empty field (a blank line) is none. A quote
// inside an unquoted field, text after a closing quote and an unclosed quote are errors.
Parsed parse(QByteArrayView text, char delimiter = ',');

// The delimiter a spreadsheet used, told by the first line: the first of comma, semicolon and
// TAB that stands in it outside quotes; a comma when none does.
char delimiterOf(QByteArrayView text);

} // namespace orvanta::cli::csv
