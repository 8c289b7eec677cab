/*
 * Gives the tests one set of system facilities, here done with POSIX and Linux calls: child
 * processes, other users, permissions, lock files, mounts and resource limits. missingFacility()
 * tells beforehand whether a facility can be used: an empty string means yes, other text is the
 * reason to skip. runAsNobody() works through runInChild(), so the switch of user ends with the
 * child and the test keeps its own rights.
 */
#include "testsystem.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The nested test below keeps __has_feature(...) out of a condition where the macro is not defined
// and the preprocessor could not parse it.
#define ORVANTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTA_ADDRESS_SANITIZER 1
#endif
#endif

namespace orvanta::test {

namespace {
constexpr uid_t kNobody = 65534;
}

QString missingFacility(Facility facility)
{
    switch (facility) {
    case Facility::Fifo:
    case Facility::EndlessDevice:
    case Facility::MountNamespace:
    case Facility::Fork:
        return {};
    case Facility::OtherUser:
        return isSuperUser() ? QString() : QStringLiteral("acting as another user needs root");
    case Facility::AddressSpaceLimit:
#ifdef ORVANTA_ADDRESS_SANITIZER
        // AddressSanitizer reserves terabytes of shadow memory up front.
        return QStringLiteral("no address space limit under AddressSanitizer");
#else
        return {};
#endif
    case Facility::ShareModes:
        return QStringLiteral("no share modes here: a file held open does not keep others from replacing it");
    case Facility::ReadOnlyAttribute:
        return QStringLiteral("no read-only attribute here: the folder's permissions decide what is replaced");
    }
    return QStringLiteral("unknown facility");
}

QString systemError(const char *what)
{
    // Reads errno, so it has to be called right after the failing call, before another one changes
    // it.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

qsizetype longestArgument()
{
    return 120000; // MAX_ARG_STRLEN is 128 KiB
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QString endlessDevice()
{
    return QStringLiteral("/dev/zero");
}

// Keeps a test's mounts from the machine, even if the test dies.
bool enterPrivateMountNamespace()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void limitAddressSpace(QProcess &process, qint64 bytes)
{
    if (!missingFacility(Facility::AddressSpaceLimit).isEmpty())
        return;
    // Runs in the child between fork and exec: the limit passes to the started program and the
    // test itself stays unlimited.
    process.setChildProcessModifier([bytes] {
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_AS, &limit);
    });
}

// In a child process as the user nobody, whom permissions bind as they do not bind root.
int runAsNobody(const std::function<int()> &work)
{
    return runInChild([&] {
        // The user goes last: once it is no longer root, the process may not change its groups.
        // Real, effective and saved ids are all set, so there is no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0
            || ::setresuid(kNobody, kNobody, kNobody) != 0)
            return 255;
        return work();
    });
}

int runInChild(const std::function<int()> &work)
{
    // _exit() spares the child the exit handlers and stream buffers it copied from the test. The
    // result is cut to 8 bits, so 256 comes back as 0; -1 means no fork, or an end by signal.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void killThisProcess()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(255); // not reached
}

QStringList nobodyWrapper()
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups")};
}

bool isSuperUser()
{
    return ::geteuid() == 0;
}

bool giveToNobody(const QString &path, int mode)
{
    return setModeAndOwner(path, mode, int(kNobody), int(kNobody));
}

bool setModeAndOwner(const QString &path, int mode, int uid, int gid)
{
    const QByteArray name = QFile::encodeName(path);
    // chown() clears setuid and setgid: the mode comes after.
    return ::lchown(name.constData(), uid_t(uid), gid_t(gid)) == 0 && ::chmod(name.constData(), mode_t(mode)) == 0;
}

int setCreationMask(int mask)
{
    return int(::umask(mode_t(mask)));
}

QByteArray fileIdentity(const QString &path)
{
    // stat() follows links, so a link and its target have the same identity. A path that cannot be
    // read gives an empty one.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino));
}

int churnLockFile(const QString &path, const std::atomic<bool> &stop)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray next = name + ".next";
    int held = -1;
    int made = 0;
    while (!stop) {
        const int fd = ::open(next.constData(), O_RDONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The lock is taken before the rename, so the file that appears at the name is locked
        // already and a waiting program never finds it free.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::rename(next.constData(), name.constData()) != 0) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        // The file replaced is let go only once the new one stands at the name.
        if (held >= 0)
            ::close(held);
        held = fd;
        ++made;
    }
    if (held >= 0) {
        ::unlink(name.constData());
        ::close(held);
    }
    return made > 0 ? made : -1;
}

} // namespace orvanta::test
