#include "opendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvanta {

QString chooseFileToOpen(QWidget *owner, const QString &folder)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Each user's own, whatever folder the program was started in (a shortcut fixes none).
    QString start = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : folder;
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    dialog.setDirectory(start);
    // The initial name is a pattern: the list first shows only the .xml files.
    dialog.setNameFilter(QStringLiteral("*.xml"));
    dialog.selectFile(QStringLiteral("*.xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    return QDir::toNativeSeparators(chosen.absoluteFilePath());
}

} // namespace orvanta
