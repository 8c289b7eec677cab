#include "filereplacement_system.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvanta {
namespace {

// The permission bits the new file takes over from the old one. Setuid, setgid and sticky are
// left out, since the system clears them when a file is written anyway.
constexpr mode_t kKeptModeBits = 0777;
// Until the new file has the target's mode, only its maker may read it.
constexpr mode_t kPrivateMode = 0600;
// The mode of a new file where there was none: that of any file a program makes, less the umask.
constexpr mode_t kNewFileMode = 0666;

// The name of the extended attribute in which the system keeps a file's POSIX access list.
const QByteArray kAccessList = QByteArrayLiteral("system.posix_acl_access");

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int fdOf(FileReplacement::System::Handle handle)
{
    return int(handle);
}

// The attributes of these namespaces decide who may do what with the file (access lists, security
// labels): if one cannot be given to the new file, the save stops, since leaving it off might let
// someone in. The others (user.*, trusted.*) are data about the file: they are copied where this
// process may set them.
bool bearsOnAccess(const QByteArray &name)
{
    return name.startsWith("system.") || name.startsWith("security.");
}

// Reading the attributes takes two calls, one for the size and one for the data; another process
// that changes them in between makes the reader start again. One that never stops changing them
// is a failure after this many tries, not a reason to wait for ever.
constexpr int kAttributeTries = 8;

// The names of the extended attributes of `path` (not following a symlink), or of the open file
// `fd`; false, with errno set, when the system cannot tell. No names where the file system has no
// extended attributes.
bool attributeNames(const QByteArray &path, QList<QByteArray> *names)
{
    names->clear();
    for (int tries = 0; tries < kAttributeTries; ++tries) {
        const ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        QByteArray list(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = size == 0 ? 0 : ::llistxattr(path.constData(), list.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue; // an attribute was added after the size was asked
        if (got < 0)
            return false;
        list.truncate(qsizetype(got));
        for (const QByteArray &name : list.split('\0')) {
            if (!name.isEmpty())
                names->append(name);
        }
        return true;
    }
    return false; // errno is ERANGE: they keep changing
}

// The value of attribute `name`; false with errno set (ENODATA when there is no such attribute).
bool attributeValue(const QByteArray &path, int fd, const QByteArray &name, QByteArray *value)
{
    for (int tries = 0; tries < kAttributeTries; ++tries) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.constData(), nullptr, 0)
                                     : ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(qsizetype(size));
        const ssize_t got = size == 0 ? 0
                : fd >= 0 ? ::fgetxattr(fd, name.constData(), value->data(), size_t(size))
                          : ::lgetxattr(path.constData(), name.constData(), value->data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue; // the value grew after its size was asked
        if (got < 0)
            return false;
        value->truncate(qsizetype(got));
        return true;
    }
    return false; // errno is ERANGE: it keeps changing
}

// The name of group `gid`, or its number where the system has no name for it.
QString groupName(gid_t gid)
{
    struct group entry {};
    struct group *found = nullptr;
    QByteArray buffer(4096, Qt::Uninitialized);
    int code;
    while ((code = ::getgrgid_r(gid, &entry, buffer.data(), size_t(buffer.size()), &found)) == ERANGE
           && buffer.size() < (1 << 20))
        buffer.resize(buffer.size() * 2);
    return code == 0 && found ? QString::fromLocal8Bit(found->gr_name) : QString::number(gid);
}

// Whether a file of `mode` may move from its group to another without letting anyone do more.
// The new group's members get the group's bits instead of the others' bits, and the old group's
// members the others' bits instead of the group's, so the two sets of bits must be the same. An
// access list may keep a group's members out whatever the others may do, so with one no change
// of group is safe.
bool groupMayChange(mode_t mode, bool hasAccessList)
{
    return !hasAccessList && ((mode >> 3) & 07) == (mode & 07);
}

} // namespace

bool FileReplacement::System::openFolder()
{
    const QByteArray path = native(QFileInfo(finalPath).absolutePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failWithSystemError(errno, QStringLiteral("its folder cannot be opened to write it to the disk"));
    folder = fd;
    return true;
}

bool FileReplacement::System::openNewFile()
{
    const QByteArray target = native(finalPath);
    const QByteArray path = native(newPath);
    struct stat old {};
    if (targetExists) {
        if (::stat(target.constData(), &old) != 0)
            return failWithSystemError(errno);
        // The system lets a rename replace a file that this user may not write, as long as the
        // folder is theirs; but a save is only for a file they may write, as the editor and its
        // users expect.
        if (::access(target.constData(), W_OK) != 0)
            return failWithSystemError(errno);
    }
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 2; ++attempt) {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    targetExists ? kPrivateMode : kNewFileMode);
        // Something at this name was left by a save that was killed: we hold the lock, so its
        // writer is gone. Whatever stands there (a file, a link) is removed; unlink() refuses a
        // folder.
        if (fd < 0 && errno == EEXIST && attempt == 0 && ::unlink(path.constData()) != 0)
            return failWithSystemError(errno, QStringLiteral("%1, left by an earlier save, cannot be removed").arg(newPath));
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failWithSystemError(errno);
    file = fd;
    made = true;
    if (!targetExists)
        return true;

    // Give the new file the old file's owner and group, as far as this process may: only root can
    // give a file to another user, and others can give it only a group they belong to. When the
    // owner cannot be given, the new file is this user's with the owner's bits. That lets no one
    // do more than before: this user may replace the file in its folder, so could equally delete
    // it and make it anew, and the old owner could give themselves any access to their file. A
    // group that cannot be given is dealt with below.
    int groupRefused = 0;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        if (errno != EPERM && errno != EINVAL)
            return failWithSystemError(errno, QStringLiteral("its group %1 cannot be given to the new file")
                                                      .arg(groupName(old.st_gid)));
        groupRefused = errno;
    }
    // The mode is set after the owner, because a change of owner may clear bits of the mode.
    if (::fchmod(fd, old.st_mode & kKeptModeBits) != 0)
        return failWithSystemError(errno);

    QList<QByteArray> names;
    if (!attributeNames(target, &names))
        return failWithSystemError(errno, QStringLiteral("its extended attributes cannot be listed"));
    if (groupRefused != 0) {
        struct stat now {};
        if (::fstat(fd, &now) != 0)
            return failWithSystemError(errno);
        if (now.st_gid != old.st_gid && !groupMayChange(old.st_mode, names.contains(kAccessList)))
            return failWithSystemError(groupRefused, QStringLiteral("its group %1 cannot be given to the new file, and with "
                                                                    "group %2 in its place others might do more with "
                                                                    "the file than before")
                                                             .arg(groupName(old.st_gid), groupName(now.st_gid)));
    }
    // A new file may inherit an access list from its folder that the old one did not have.
    QByteArray value;
    if (!names.contains(kAccessList) && attributeValue({}, fd, kAccessList, &value)
        && ::fremovexattr(fd, kAccessList.constData()) != 0)
        return failWithSystemError(errno, QStringLiteral("the access list the new file took from its folder cannot be removed"));
    for (const QByteArray &name : names) {
        const bool access = bearsOnAccess(name);
        if (!attributeValue(target, -1, name, &value)) {
            if (errno == ENODATA)
                continue; // removed since its name was read
            if (!access && (errno == EACCES || errno == EPERM))
                continue;
            return failWithSystemError(errno, QStringLiteral("its attribute %1 cannot be read").arg(QString::fromUtf8(name)));
        }
        // A value the new file already has (such as a security label its folder gives it) is not
        // set again, which might need a right this process lacks.
        QByteArray has;
        if (attributeValue({}, fd, name, &has) && has == value)
            continue;
        long code = 0;
        const SaveFault::Effect effect = ask(SaveStep::Attributes);
        if (effect == SaveFault::Effect::SystemError)
            code = lastFault.code;
        else if (effect != SaveFault::Effect::None)
            return failAsInjected();
        else if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            code = errno;
        if (code == 0)
            continue;
        const QString attribute = QString::fromUtf8(name);
        if (access) {
            const QString what = name == kAccessList ? QStringLiteral("access list (%1)").arg(attribute)
                                                     : QStringLiteral("attribute %1").arg(attribute);
            return failWithSystemError(code, QStringLiteral("its %1 cannot be given to the new file, and without it others "
                                                            "might do more with the file than before").arg(what));
        }
        // An attribute that this process may not set is left off; any other error fails the save.
        if (code != EPERM && code != EACCES && code != ENOTSUP)
            return failWithSystemError(code, QStringLiteral("its attribute %1 cannot be given to the new file").arg(attribute));
    }
    return true;
}

bool FileReplacement::System::writeSome(const char *data, qint64 size, qint64 *written, bool cutShort)
{
    const size_t asked = size_t(cutShort ? qMax<qint64>(1, size / 2) : size);
    ssize_t done;
    do {
        done = ::write(fdOf(file), data, asked);
    } while (done < 0 && errno == EINTR);
    if (done < 0)
        return failWithSystemError(errno);
    if (done == 0)
        return fail(QStringLiteral("the system took none of %1 bytes and gave no reason").arg(size));
    *written = qint64(done);
    return true;
}

bool FileReplacement::System::flush()
{
    return ::fdatasync(fdOf(file)) == 0 || failWithSystemError(errno);
}

bool FileReplacement::System::close()
{
    const int fd = fdOf(file);
    file = kNone;
    // Even when close() fails, the descriptor is released, so it must not be closed again.
    return ::close(fd) == 0 || failWithSystemError(errno);
}

bool FileReplacement::System::putInPlace()
{
    return ::rename(native(newPath).constData(), native(finalPath).constData()) == 0 || failWithSystemError(errno);
}

bool FileReplacement::System::syncFolder()
{
    return ::fsync(fdOf(folder)) == 0 || failWithSystemError(errno);
}

void FileReplacement::System::discard()
{
    const int saved = errno;
    if (file != kNone)
        ::close(fdOf(std::exchange(file, kNone)));
    if (folder != kNone)
        ::close(fdOf(std::exchange(folder, kNone)));
    if (made && !replaced)
        ::unlink(native(newPath).constData());
    made = made && replaced;
    errno = saved;
}

} // namespace orvanta
