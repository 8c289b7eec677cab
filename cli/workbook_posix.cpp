/*
 * Gives a folder's path in Qt's encoding for local file names.
 */
#include "workbook_system.h"

#include <QFile>

namespace orvanta::workbook {

QByteArray fopenPath(const QString &folder)
{
    return QFile::encodeName(folder);
}

} // namespace orvanta::workbook
