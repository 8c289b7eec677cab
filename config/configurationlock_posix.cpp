#include "configurationlock_system.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta::lockfile {
namespace {

// A file that another writer removes and makes again between our open and our lock; past this
// many tries, it counts as busy for now.
constexpr int kTriesAtAGlance = 8;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool writeWhole(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

Attempt tryTake(const QString &path, const QByteArray &holder, Handle *handle, QString *reason, FailureKind *kind)
{
    const QByteArray name = QFile::encodeName(path);
    for (int i = 0; i < kTriesAtAGlance; ++i) {
        // Not through a symlink: what we write would land wherever it leads.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) {
            *kind = failureOfSystemError(errno);
            *reason = qt_error_string(errno);
            return Attempt::Failed;
        }
        const auto fail = [&](const QString &why, FailureKind failure) {
            ::close(fd);
            *reason = why;
            *kind = failure;
            return Attempt::Failed;
        };
        struct stat held;
        if (::fstat(fd, &held) != 0)
            return fail(qt_error_string(errno), failureOfSystemError(errno));
        if (!S_ISREG(held.st_mode))
            return fail(QStringLiteral("it is not a regular file"), FailureKind::NotRegularFile);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR)
                return fail(qt_error_string(error), failureOfSystemError(error));
            ::close(fd);
            return Attempt::Busy;
        }
        // The writer before us removes the file as it lets go; a lock on the file it removed
        // keeps no one out, so it counts only while the name still leads to it.
        struct stat named;
        if (::stat(name.constData(), &named) == 0 && sameFile(held, named)) {
            // Only a courtesy for the message of the one who waits: no flush to disk.
            if (::ftruncate(fd, 0) == 0)
                writeWhole(fd, holder);
            *handle = fd;
            return Attempt::Taken;
        }
        ::close(fd);
    }
    return Attempt::Busy;
}

void release(const QString &path, Handle handle)
{
    ::unlink(QFile::encodeName(path).constData());
    ::close(int(handle));
}

QByteArray holderOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

} // namespace orvanta::lockfile
