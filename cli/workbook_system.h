#pragma once

// What workbookwriter.cpp needs of the system: workbook_posix.cpp or workbook_win.cpp.

#include <QByteArray>
#include <QString>

namespace orvanta::workbook {

// `folder`, which exists, as the C library's fopen() takes it: libxlsxwriter opens its files
// there by name. On Windows fopen() takes the ANSI code page, so a folder that code page cannot
// name is given by its short name; empty when neither names it.
QByteArray fopenPath(const QString &folder);

} // namespace orvanta::workbook
