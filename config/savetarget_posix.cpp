/*
 * Answers with stat() and errno what a save needs to know of its target on a POSIX system. The
 * helpers in savetarget put a file's type or mode into words, and the failure functions turn an
 * errno value into a FailureKind.
 */
#include "savetarget.h"

#include "savetarget_system.h"

#include <QFile>
#include <QFileDevice>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvanta {

namespace {

// The permission bits of a mode, without the file type.
constexpr mode_t kPermissionBits = 07777;

bool statOf(const QString &path, struct stat *status)
{
    // Follows symlinks, so the status is that of the file a link leads to; a dangling link fails
    // with ENOENT.
    return ::stat(QFile::encodeName(path).constData(), status) == 0;
}

} // namespace

namespace savetarget {

// When stat() fails, the system's reason is returned in place of a kind.
QString specialFileKind(const QString &path)
{
    struct stat status;
    if (!statOf(path, &status))
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("a device");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

QString readOnlyMark(const QString &path)
{
    struct stat status;
    if (!statOf(path, &status))
        return QString::fromLocal8Bit(std::strerror(errno));
    // Masked and zero-padded to four octal digits: 0100040 gives "mode 0040".
    return QStringLiteral("mode %1").arg(uint(status.st_mode & kPermissionBits), 4, 8, QLatin1Char('0'));
}

// An open file never keeps a rename from replacing it here.
FailureKind heldOpenOr(const QString &, FailureKind kind)
{
    return kind;
}

} // namespace savetarget

FailureKind failureOfSystemError(long code)
{
    switch (code) {
    case 0:
        return FailureKind::None;
    // ENOTDIR means a parent in the path is no folder, so nothing can stand there.
    case ENOENT:
    case ENOTDIR:
        return FailureKind::NoSuchFile;
    case EACCES:
    case EPERM:
        return FailureKind::NoRights;
    case EROFS:
        return FailureKind::ReadOnly;
    case EISDIR:
        return FailureKind::NotRegularFile;
    case ETXTBSY:
    case EBUSY:
        return FailureKind::HeldOpen;
    case ENOSPC:
    case EDQUOT:
        return FailureKind::DiskFull;
    case ENOMEM:
        return FailureKind::OutOfMemory;
    default:
        return FailureKind::Other;
    }
}

// Call it straight after the failed call, since a later one may overwrite errno.
FailureKind failureOfLastSystemCall()
{
    return failureOfSystemError(errno);
}

} // namespace orvanta
