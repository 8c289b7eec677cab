#include "opendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace orvanta {

QString chooseFileToOpen(QWidget *owner)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QDir::current());
    dialog.selectFile(QStringLiteral("*.xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    QDir::setCurrent(chosen.absolutePath());
    return QDir::toNativeSeparators(chosen.absoluteFilePath());
}

} // namespace orvanta
