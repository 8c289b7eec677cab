#pragma once

// Real and injected faults of replacing Config.xml in a folder, shared by the tests of the save,
// of orvanta-cli and of the editor.

#include "configurationsave.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

namespace orvanta::test {

enum class Fault {
    InjectedCreate,
    InjectedWrite,
    InjectedFlush,
    InjectedCommit,
    ReadOnlyFolder,
    FullFileSystem,          // a small text stays in the write buffer until the flush
    FullFileSystemLargeText, // a text larger than the buffer fails in the write itself
    ImmutableFile,
    RenameRefused, // the folder is sticky and Config.xml someone else's: writable, not replaceable
};

inline bool isInjected(Fault fault)
{
    return fault <= Fault::InjectedCommit;
}

inline QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A private mount namespace keeps a test's mounts from the machine, even if the test dies.
inline bool enterPrivateMountNamespace()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A configuration with enough fields that its text is larger than a file's write buffer.
inline QByteArray largeConfiguration()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov<POS1>\r\n<P1>1</P1>\r\n"
                      "</POS1>\r\n<POS2/>\r\n<POS3>\r\n";
    for (int f = 1; f <= 2000; ++f) {
        const QByteArray code = QByteArray::number(2 * f - 1), name = QByteArray::number(2 * f);
        text += "<P" + code + ">Number" + QByteArray::number(f) + "</P" + code + ">\r\n<P" + name + ">Field "
              + QByteArray::number(f) + "</P" + name + ">\r\n";
    }
    return text + "</POS3>\r\n</ZIRErire>\r\n";
}

inline QStringList folderEntries(const QString &folder)
{
    QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    list.sort();
    return list;
}

constexpr uid_t kNobody = 65534;

// Runs `work` in a child process as an unprivileged user, who cannot do what root can; the
// child's exit status is the result, 255 when it could not become that user.
inline int runAsNobody(const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0
            || ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(255);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

inline const QStringList kNobodyWrapper{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                        QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};

// Makes saving Config.xml into a folder fail, and lifts the fault again, at the latest when it
// goes out of scope.
class FaultyFolder
{
public:
    enum Outcome { Arranged, Refused, Broken };

    FaultyFolder() = default;
    FaultyFolder(const FaultyFolder &) = delete;
    FaultyFolder &operator=(const FaultyFolder &) = delete;
    ~FaultyFolder()
    {
        lift();
        if (m_teardown)
            m_teardown();
    }

    // Puts `old` into Config.xml in `folder` (a subfolder of `base`, both made by the test) and
    // arranges `fault`. Refused: the machine does not allow it; `message()` says why.
    Outcome arrange(Fault fault, const QString &base, const QString &folder, const QByteArray &old)
    {
        const QString config = folder + QStringLiteral("/Config.xml");
        const QByteArray path = QFile::encodeName(folder);
        m_entries = QStringList{QStringLiteral("Config.xml")};
        switch (fault) {
        case Fault::InjectedCreate:
        case Fault::InjectedWrite:
        case Fault::InjectedFlush:
        case Fault::InjectedCommit: {
            if (!writeAll(config, old))
                return broken(QStringLiteral("cannot write Config.xml"));
            const SaveStep failing = SaveStep(int(fault) - int(Fault::InjectedCreate));
            setSaveFaultInjector([failing](SaveStep step) { return step == failing; });
            m_lift = [] { setSaveFaultInjector({}); };
            return Arranged;
        }
        case Fault::ReadOnlyFolder:
            if (!writeAll(config, old))
                return broken(QStringLiteral("cannot write Config.xml"));
            if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
                // Without mounting, a folder without write permission, which binds all but root.
                if (::chmod(QFile::encodeName(base).constData(), 0755) != 0 || ::chmod(path.constData(), 0555) != 0)
                    return broken(systemError("chmod"));
                m_lift = [path] { ::chmod(path.constData(), 0755); };
                m_asNobody = ::geteuid() == 0;
                return Arranged;
            }
            m_teardown = [path] { ::umount2(path.constData(), MNT_DETACH); };
            if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return broken(systemError("remount read-only"));
            // Writable again in place, so that a current directory inside stays valid.
            m_lift = [path] { ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr); };
            return Arranged;
        case Fault::FullFileSystem:
        case Fault::FullFileSystemLargeText:
            if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
                return refused(QStringLiteral("a full file system needs a tmpfs mount, refused here (%1)")
                                       .arg(systemError("mount")));
            m_teardown = [path] { ::umount2(path.constData(), MNT_DETACH); };
            if (!writeAll(config, old) || !fillUp(folder + QStringLiteral("/filler")))
                return broken(QStringLiteral("cannot fill the file system"));
            m_entries << QStringLiteral("filler");
            m_lift = [folder] { QFile::remove(folder + QStringLiteral("/filler")); };
            return Arranged;
        case Fault::ImmutableFile:
            if (!writeAll(config, old))
                return broken(QStringLiteral("cannot write Config.xml"));
            if (!setImmutable(config, true))
                return refused(QStringLiteral("an immutable Config.xml is refused here (%1)").arg(systemError("ioctl")));
            m_lift = [config] { setImmutable(config, false); };
            return Arranged;
        case Fault::RenameRefused:
            if (::geteuid() != 0)
                return refused(QStringLiteral("a rename refused in a sticky folder needs root to act as another user"));
            if (!writeAll(config, old) || ::chmod(QFile::encodeName(base).constData(), 0755) != 0
                || ::chmod(path.constData(), 01777) != 0 || ::chmod(QFile::encodeName(config).constData(), 0666) != 0)
                return broken(QStringLiteral("cannot prepare the sticky folder"));
            m_asNobody = true;
            return Arranged;
        }
        return broken(QStringLiteral("unknown fault"));
    }

    QString message() const { return m_message; }
    // The saving must run as an unprivileged user for the fault to bite.
    bool asNobody() const { return m_asNobody; }
    // What the folder holds while the fault stands: Config.xml and what makes the fault.
    QStringList entries() const { return m_entries; }

    // Removes the cause, leaving the folder where it is; it then holds only Config.xml. A
    // mount stays until the object goes.
    void lift()
    {
        if (m_lift)
            std::exchange(m_lift, {})();
        m_asNobody = false;
        m_entries = QStringList{QStringLiteral("Config.xml")};
    }

private:
    Outcome refused(const QString &why)
    {
        m_message = why;
        return Refused;
    }
    Outcome broken(const QString &why)
    {
        m_message = why;
        return Broken;
    }

    // Fills a file system until it refuses another byte.
    static bool fillUp(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        while (full && ::write(fd, block.constData(), 1) > 0) {
        }
        ::close(fd);
        return full;
    }

    static bool setImmutable(const QString &path, bool immutable)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return ok;
    }

    QString m_message;
    QStringList m_entries;
    std::function<void()> m_lift;
    std::function<void()> m_teardown;
    bool m_asNobody = false;
};

} // namespace orvanta::test
