#include "configurationlock_system.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta::lockfile {
namespace {

// A file that another writer removes and makes again between our open and our lock; past this
// many tries, it counts as busy for now.
constexpr int kTriesAtAGlance = 8;
// Every user of the folder opens the lock to take it, whatever the maker's umask. Nothing is
// ever written into it, so no one needs to write it.
constexpr mode_t kLockMode = 0644;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name as it stands, not through a symlink: one put there since leads to another file.
bool leadsTo(const QByteArray &name, const struct stat &held)
{
    struct stat named;
    return ::lstat(name.constData(), &named) == 0 && sameFile(held, named);
}

// A lock file made under a name of its own and already locked, then linked into place: no other
// writer can take it between its making and its lock, and leave it behind unremoved. -1 with
// errno set where it cannot be made; EEXIST where another file came first.
int makeLocked(const QByteArray &name)
{
    QByteArray temporary = name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    int error = 0;
    if (::fchmod(fd, kLockMode) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
    } else if (::link(temporary.constData(), name.constData()) != 0) {
        error = errno;
        // A file system without hard links (FAT): the name is made at once, and another
        // writer may find it before it is locked; it then stays behind, locked as found.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS) {
            ::unlink(temporary.constData());
            ::close(fd);
            const int made = ::open(name.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kLockMode);
            if (made >= 0 && (::fchmod(made, kLockMode) != 0 || ::flock(made, LOCK_EX | LOCK_NB) != 0)) {
                error = errno;
                ::close(made);
                errno = error;
                return -1;
            }
            return made;
        }
    }
    ::unlink(temporary.constData());
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

namespace {

Obstacle obstacleOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return Obstacle::SymbolicLink;
    if (S_ISDIR(mode))
        return Obstacle::Folder;
    if (S_ISFIFO(mode))
        return Obstacle::Fifo;
    if (S_ISSOCK(mode))
        return Obstacle::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Obstacle::Device;
    return Obstacle::Other;
}

Attempt refused(Refusal *refusal, int error)
{
    refusal->error = error;
    return Attempt::Failed;
}

Attempt inTheWay(Refusal *refusal, mode_t mode)
{
    refusal->obstacle = obstacleOf(mode);
    return Attempt::InTheWay;
}

Attempt takeFile(const QByteArray &name, Held *taken, Refusal *refusal)
{
    for (int i = 0; i < kTriesAtAGlance; ++i) {
        // A file found at the name is locked on a read-only open: nothing of it can change.
        // Not through a symlink, which may lead anywhere; no wait on a FIFO put there.
        int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = makeLocked(name);
            if (fd < 0 && (errno == EEXIST || errno == EWOULDBLOCK))
                continue; // another writer's came first
            if (fd < 0)
                return refused(refusal, errno); // no lock can be made, nor the save's file: no wait
            taken->file = fd;
            taken->made = true;
            return Attempt::Taken;
        }
        if (fd < 0) {
            const int error = errno;
            // A symlink (ELOOP), a socket (ENXIO) and the like are told as what they are.
            struct stat named;
            if (::lstat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode))
                return inTheWay(refusal, named.st_mode);
            if (error == EACCES || error == EPERM) {
                refusal->error = error;
                return Attempt::Denied;
            }
            return refused(refusal, error);
        }
        struct stat held;
        if (::fstat(fd, &held) != 0) {
            const int error = errno;
            ::close(fd);
            return refused(refusal, error);
        }
        if (!S_ISREG(held.st_mode)) {
            ::close(fd);
            return inTheWay(refusal, held.st_mode);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK && error != EINTR)
                return refused(refusal, error);
            return Attempt::Busy;
        }
        // The writer before us removes the file it made as it lets go, and anyone may remove or
        // replace it: a lock on a file the name no longer leads to keeps no one out.
        if (leadsTo(name, held)) {
            taken->file = fd;
            taken->made = false;
            return Attempt::Taken;
        }
        ::close(fd);
    }
    return Attempt::Busy;
}

QByteArray folderOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

} // namespace

// The folder is locked first: a file at the lock's name can be removed or replaced while held,
// the folder that holds it cannot. A folder this user may not read has the file's lock only.
Attempt tryTake(const QString &path, const QByteArray &, Held *held, Refusal *refusal)
{
    const QByteArray name = QFile::encodeName(path);
    Held taken;
    const int folder = ::open(folderOf(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(folder);
            if (error == EWOULDBLOCK || error == EINTR) {
                // Our writers hold the folder and the file; without a file, another program
                // holds the folder alone.
                struct stat named;
                return ::lstat(name.constData(), &named) == 0 ? Attempt::Busy : Attempt::FolderBusy;
            }
        } else {
            taken.folder = folder;
        }
    }
    const Attempt attempt = takeFile(name, &taken, refusal);
    if (attempt != Attempt::Taken) {
        if (taken.folder != kNoHandle)
            ::close(int(taken.folder));
        return attempt;
    }
    *held = taken;
    return Attempt::Taken;
}

bool stillHeld(const QString &path, const Held &held)
{
    if (held.folder != kNoHandle)
        return true;
    struct stat file;
    return ::fstat(int(held.file), &file) == 0 && leadsTo(QFile::encodeName(path), file);
}

void release(const QString &path, const Held &held)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat file;
    if (held.made && ::fstat(int(held.file), &file) == 0 && leadsTo(name, file))
        ::unlink(name.constData());
    ::close(int(held.file));
    if (held.folder != kNoHandle)
        ::close(int(held.folder));
}

// Linux lists every lock it holds in /proc/locks, with the process that took it:
// "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5308706 0 EOF". Elsewhere the holder is not told.
namespace {

bool holderOfFile(const QByteArray &name, QString *program, qint64 *pid)
{
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray file = QByteArray::number(quint64(major(st.st_dev)), 16).rightJustified(2, '0') + ':'
            + QByteArray::number(quint64(minor(st.st_dev)), 16).rightJustified(2, '0') + ':'
            + QByteArray::number(quint64(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A writer waiting for the lock shows as "->"; ours never wait in the system.
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != file)
            continue;
        bool isNumber = false;
        *pid = fields.at(4).toLongLong(&isNumber);
        if (!isNumber || *pid <= 0)
            return false;
        const QByteArray proc = "/proc/" + fields.at(4);
        QFile commandLine(QFile::decodeName(proc + "/cmdline"));
        QByteArray first;
        if (commandLine.open(QIODevice::ReadOnly))
            first = commandLine.read(4096).split('\0').value(0);
        if (first.isEmpty()) {
            QFile command(QFile::decodeName(proc + "/comm"));
            if (command.open(QIODevice::ReadOnly))
                first = command.readAll().trimmed();
        }
        *program = QFileInfo(QFile::decodeName(first)).fileName();
        return !program->isEmpty();
    }
    return false;
}

} // namespace

bool holderOf(const QString &path, QString *program, qint64 *pid)
{
    const QByteArray name = QFile::encodeName(path);
    return holderOfFile(folderOf(name), program, pid) || holderOfFile(name, program, pid);
}

QString ownerOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QFile::decodeName(found->pw_name);
    return QStringLiteral("user %1").arg(st.st_uid);
}

} // namespace orvanta::lockfile
