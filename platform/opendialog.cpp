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
    dialog.setDirectory(folder.isEmpty() || !QFileInfo(folder).isDir() ? defaultOpenFolder() : folder);
    // The initial name is a pattern: the list first shows only the .xml files.
    dialog.setNameFilter(QStringLiteral("*.xml"));
    dialog.selectFile(QStringLiteral("*.xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    return QDir::toNativeSeparators(chosen.absoluteFilePath());
}

QString defaultOpenFolder()
{
    // Each user's own, whatever folder the program was started in (a shortcut fixes none).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace orvanta
