/*
 * Sorts a path by the mode that one stat() call reports, opening nothing, so a FIFO without a
 * writer cannot block the caller.
 */
#include "filesystem.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace orvanta {

PathKind pathKindOf(const QString &path)
{
    struct stat status;
    // ENOTDIR means a parent is no folder, as in a.xml/b.xml; a dangling link gives ENOENT, so it
    // too counts as Missing.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unknown;
    if (S_ISREG(status.st_mode))
        return PathKind::File;
    if (S_ISDIR(status.st_mode))
        return PathKind::Folder;
    if (S_ISFIFO(status.st_mode))
        return PathKind::Fifo;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return PathKind::Device;
    if (S_ISSOCK(status.st_mode))
        return PathKind::Socket;
    return PathKind::Other;
}

QString windowsFolder()
{
    return QString();
}

} // namespace orvanta
