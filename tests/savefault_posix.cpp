/*
 * Produces the faults with Linux's own means: bind and tmpfs mounts, inode flags, folder modes and
 * resource limits. arrangeOnSystem() works on a Config.xml that already holds the old bytes, and
 * leaves behind an undo step in m_lift, a final unmount in m_teardown, or a request in m_asNobody
 * to run the save unprivileged. The destructor runs the undo step before the unmount. Helpers
 * report failure through errno, which callers turn into text with systemError(), so cleanup after
 * a failed call must not disturb it.
 */
#include "savefault.h"

#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvanta::test {

namespace {

// Fills a file system until it refuses another byte.
bool fillUp(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    // A short write still counts as progress, so the loop ends when a write fails or accepts
    // nothing; errno then tells a full disk from another failure.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    const bool full = errno == ENOSPC;
    // Less than a whole block may still fit, so single bytes use up the rest. Without this a small
    // save could still find room.
    while (full && ::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
    return full;
}

// Sets or clears the inode flag that stops even root from writing, renaming or removing the file.
// False leaves errno from the open or ioctl that failed.
bool setImmutable(const QString &path, bool immutable)
{
    // Read-only access is enough for the flag ioctls, and an immutable file cannot be opened for
    // writing when the flag is to be cleared.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Changes one bit and keeps the file's other flags, which is why they are read first.
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// The numbers of /dev/null: a device that takes every byte, harmless where a save wrote to it.
constexpr unsigned kNullDeviceMajor = 1, kNullDeviceMinor = 3;
// The nine rwx bits plus setuid, setgid and sticky; masking with this drops the file type that
// st_mode also carries.
constexpr mode_t kPermissionBits = 07777;

// A socket bound at `path`, left there when it is closed.
bool makeSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, leaving room for the terminating zero that the zeroed
    // address supplies: with a 108-byte sun_path the longest path is 107 bytes. errno is set by
    // hand because no system call has failed here.
    if (size_t(native.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return bound;
}

// The pages the process has mapped, in bytes.
qint64 addressSpaceInUse()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = -1;
    if (statm) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = -1;
        std::fclose(statm);
    }
    // The first number in statm is the total mapped size in pages; 1000 pages of 4096 bytes give
    // 4096000. An unreadable count stays -1 and is not multiplied.
    return pages < 0 ? -1 : qint64(pages) * ::sysconf(_SC_PAGESIZE);
}

} // namespace

QString makeTarget(TargetKind kind, const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case TargetKind::Missing:
        return {};
    case TargetKind::Regular:
        return writeAll(path, bytes) ? QString() : QStringLiteral("cannot write %1").arg(path);
    case TargetKind::Folder:
        return QDir().mkdir(path) ? QString() : QStringLiteral("cannot make the folder %1").arg(path);
    case TargetKind::Device:
        if (!isSuperUser())
            return QStringLiteral("a device node needs root to make it (mknod)");
        // Being root may not suffice, for example inside a container, so a refusal here is also a
        // reason to skip.
        if (::mknod(native.constData(), S_IFCHR | 0600, makedev(kNullDeviceMajor, kNullDeviceMinor)) != 0)
            return QStringLiteral("a device node is refused here (%1)").arg(systemError("mknod"));
        return {};
    case TargetKind::Fifo:
        return makeFifo(path) ? QString() : systemError("mkfifo");
    case TargetKind::Socket:
        return makeSocket(path) ? QString() : systemError("bind");
    }
    return QStringLiteral("unknown kind");
}

QString makeSymlink(const QString &target, const QString &link)
{
    return QFile::link(target, link) ? QString() : QStringLiteral("cannot make the symlink %1").arg(link);
}

Ownership ownershipOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {qint64(status.st_uid), qint64(status.st_gid), qint64(status.st_mode & kPermissionBits)};
}

bool setOwnership(const QString &path, const Ownership &ownership)
{
    const QByteArray native = QFile::encodeName(path);
    // The owner changes first, because chown can clear the setuid and setgid bits that chmod then
    // sets. An owner or group of -1 is left as it is.
    return ::chown(native.constData(), uid_t(ownership.owner), gid_t(ownership.group)) == 0
        && ::chmod(native.constData(), mode_t(ownership.mode)) == 0;
}

long inputOutputErrorCode()
{
    return EIO;
}

long diskFullCode()
{
    return ENOSPC;
}

bool readAttribute(const QString &path, const char *name, QByteArray *value)
{
    const QByteArray native = QFile::encodeName(path);
    // A first call with no buffer asks for the size, the second fetches the value. The l variant
    // reads a symlink's own attribute instead of its target's.
    const ssize_t size = ::lgetxattr(native.constData(), name, nullptr, 0);
    if (size < 0)
        return false;
    value->resize(qsizetype(size));
    const ssize_t got = ::lgetxattr(native.constData(), name, value->data(), size_t(size));
    if (got < 0)
        return false;
    // The value may have shrunk between the two calls; if it grew beyond the buffer, the second
    // call fails.
    value->truncate(qsizetype(got));
    return true;
}

bool writeAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

QString accessListOfWindowsFile(const QString &)
{
    return {};
}

bool setAccessListOfWindowsFile(const QString &, const QString &)
{
    return false;
}

// The result travels as an exit status, so work should return 0 to 254: 300 would arrive as 44,
// and 255 also means that the limit could not be set.
int runWithMemoryHeadroom(qint64 headroom, const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const qint64 inUse = addressSpaceInUse();
        // Soft and hard limits are equal, so an unprivileged child cannot raise its own cap. With
        // 200 MiB mapped and a headroom of 50 MiB, the cap is 250 MiB.
        const rlimit limit{rlim_t(inUse + headroom), rlim_t(inUse + headroom)};
        if (inUse < 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(255);
        ::_exit(work());
    }
    int status = 0;
    // A child ended by a signal, such as an abort when memory runs out, has not exited normally
    // and gives -1.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

FaultyFolder::Outcome FaultyFolder::arrangeOnSystem(Fault fault, const QString &base, const QString &folder)
{
    const QString config = folder + QStringLiteral("/Config.xml");
    const QByteArray path = QFile::encodeName(folder);
    switch (fault) {
    case Fault::ReadOnlyFolder:
        // Binding the folder onto itself makes it a mount of its own, which can turn read-only
        // without touching the rest of the file system.
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
            // Without mounting, a folder without write permission, which binds all but root.
            if (::chmod(QFile::encodeName(base).constData(), 0755) != 0 || ::chmod(path.constData(), 0555) != 0)
                return broken(systemError("chmod"));
            m_lift = [path] { ::chmod(path.constData(), 0755); };
            // Root ignores permission bits, so the save must then run as another user; base was
            // opened to 0755 so that this user can reach the folder.
            m_asNobody = isSuperUser();
            return Arranged;
        }
        // Registered before the remount, so the destructor unmounts even if that step fails.
        // MNT_DETACH works while something still uses the folder.
        m_teardown = [path] { ::umount2(path.constData(), MNT_DETACH); };
        // A second call is needed because the first bind ignores the read-only flag.
        if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return broken(systemError("remount read-only"));
        // Writable again in place, so that a current directory inside stays valid.
        m_lift = [path] { ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr); };
        return Arranged;
    case Fault::FullFileSystem:
    case Fault::FullFileSystemLargeText: {
        // The old bytes go into the small file system, which is mounted over the folder.
        const QByteArray old = readAll(config);
        // The mount hides the folder's former contents, which is why the old bytes were read
        // beforehand. Both full-disk faults are arranged alike; they differ in the text the test
        // then saves.
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            return refused(QStringLiteral("a full file system needs a tmpfs mount, refused here (%1)")
                                   .arg(systemError("mount")));
        m_teardown = [path] { ::umount2(path.constData(), MNT_DETACH); };
        // The save's lock holds no bytes: the save itself runs out of space.
        if (!writeAll(config, old) || !fillUp(folder + QStringLiteral("/filler")))
            return broken(QStringLiteral("cannot fill the file system"));
        m_entries << QStringLiteral("filler");
        // Removing the filler frees the space, while the tmpfs with Config.xml stays mounted until
        // teardown.
        m_lift = [folder] { QFile::remove(folder + QStringLiteral("/filler")); };
        return Arranged;
    }
    case Fault::ImmutableFile:
        if (!setImmutable(config, true))
            return refused(QStringLiteral("an immutable Config.xml is refused here (%1)").arg(systemError("ioctl")));
        // The flag must go before the test's folder can be deleted.
        m_lift = [config] { setImmutable(config, false); };
        return Arranged;
    case Fault::RenameRefused:
        if (!isSuperUser())
            return refused(QStringLiteral("a rename refused in a sticky folder needs root to act as another user"));
        // Mode 01777 lets everyone create files in the folder, but the sticky bit lets an
        // unprivileged user replace only files they own. Config.xml itself is 0666, so writing to
        // it would succeed where renaming over it fails.
        if (::chmod(QFile::encodeName(base).constData(), 0755) != 0 || ::chmod(path.constData(), 01777) != 0
            || ::chmod(QFile::encodeName(config).constData(), 0666) != 0)
            return broken(QStringLiteral("cannot prepare the sticky folder"));
        m_asNobody = true;
        // No undo step is needed: lift() clears m_asNobody, and root is not bound by the sticky
        // bit.
        return Arranged;
    case Fault::HeldOpen:
    case Fault::HeldOpenSharingRead:
        return refused(missingFacility(Facility::ShareModes));
    case Fault::ReadOnlyAttribute:
        return refused(missingFacility(Facility::ReadOnlyAttribute));
    default:
        return broken(QStringLiteral("not a fault of the system"));
    }
}

} // namespace orvanta::test
