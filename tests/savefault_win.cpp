/*
 * Produces the faults that Windows can make itself, a file held open by another process and the
 * read-only attribute, and refuses the others with a reason to skip. An arranged fault leaves its
 * undo step in m_lift, which owns what it needs because it runs after arrangeOnSystem() has
 * returned. POSIX ownership and extended attributes get neutral answers here, while access lists
 * are converted to and from their string form.
 */
#include "savefault.h"

#include <QProcess>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace orvanta::test {

QString makeTarget(TargetKind kind, const QString &path, const QByteArray &bytes)
{
    switch (kind) {
    case TargetKind::Missing:
        return {};
    case TargetKind::Regular:
        return writeAll(path, bytes) ? QString() : QStringLiteral("cannot write %1").arg(path);
    case TargetKind::Folder:
        return QDir().mkdir(path) ? QString() : QStringLiteral("cannot make the folder %1").arg(path);
    case TargetKind::Device:
        return QStringLiteral("no device nodes in a folder on Windows");
    case TargetKind::Fifo:
        return missingFacility(Facility::Fifo);
    case TargetKind::Socket:
        return QStringLiteral("no sockets in the file system on Windows");
    }
    return QStringLiteral("unknown kind");
}

QString makeSymlink(const QString &, const QString &)
{
    return QStringLiteral("no symlinks for a test on Windows: they need a privilege, and QFile::link makes a shortcut");
}

Ownership ownershipOf(const QString &)
{
    return {};
}

bool setOwnership(const QString &, const Ownership &)
{
    return false;
}

long inputOutputErrorCode()
{
    return ERROR_IO_DEVICE;
}

long diskFullCode()
{
    return ERROR_DISK_FULL;
}

bool readAttribute(const QString &, const char *, QByteArray *)
{
    return false;
}

bool writeAttribute(const QString &, const char *, const QByteArray &)
{
    return false;
}

// Reads the access list alone, without owner or group. An empty result means that the file could
// not be queried or its list not converted.
QString accessListOfWindowsFile(const QString &path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return {};
    // The system allocates both the descriptor and this text, and each must be released with
    // LocalFree.
    wchar_t *text = nullptr;
    QString sddl;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        sddl = QString::fromWCharArray(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sddl;
}

// Parses the string before touching the file, so malformed text returns false and leaves the
// existing list in place.
bool setAccessListOfWindowsFile(const QString &path, const QString &sddl)
{
    const std::wstring text = sddl.toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const bool set = SetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
}

int runWithMemoryHeadroom(qint64, const std::function<int()> &)
{
    return -1;
}

FaultyFolder::Outcome FaultyFolder::arrangeOnSystem(Fault fault, const QString &, const QString &folder)
{
    const QString config = folder + QStringLiteral("/Config.xml");
    // Points into config's own buffer, so it is valid only while config lives unchanged.
    const auto nativeConfig = reinterpret_cast<const wchar_t *>(config.utf16());
    switch (fault) {
    case Fault::ReadOnlyFolder:
    case Fault::FullFileSystem:
    case Fault::FullFileSystemLargeText:
        return refused(missingFacility(Facility::MountNamespace));
    case Fault::RenameRefused:
        return refused(missingFacility(Facility::OtherUser));
    case Fault::ImmutableFile:
        return refused(QStringLiteral("no immutable files on Windows; the read-only attribute stands for them"));
    case Fault::HeldOpen:
    case Fault::HeldOpenSharingRead: {
        // A process of its own, as Brisvane would be; it lets go when its input closes.
        auto holder = std::make_shared<QProcess>();
        QStringList arguments{config};
        // With this argument the holder opens the file with FILE_SHARE_READ; without it, it shares
        // nothing.
        if (fault == Fault::HeldOpenSharingRead)
            arguments.append(QStringLiteral("read"));
        holder->start(QStringLiteral(ORVANTA_HOLDOPEN), arguments);
        // The holder prints "held" after its open has succeeded, so waiting for that word ensures
        // the fault stands before the save begins. If the open fails, its error output goes into
        // the message.
        if (!holder->waitForReadyRead(60000) || !holder->readAll().startsWith("held"))
            return broken(QStringLiteral("the holding process did not open Config.xml: %1")
                                  .arg(QString::fromLocal8Bit(holder->readAllStandardError())));
        m_lift = [holder] {
            // End of input ends the holder's read loop, and it closes the file and exits. Waiting
            // for the exit ensures Config.xml is free when lift() returns; a holder still running
            // after 60 seconds is killed.
            holder->closeWriteChannel();
            if (!holder->waitForFinished(60000))
                holder->kill();
        };
        return Arranged;
    }
    case Fault::ReadOnlyAttribute: {
        const DWORD attributes = GetFileAttributesW(nativeConfig);
        // Adds the read-only bit to the attributes already there, so that the undo step can
        // restore exactly the earlier set.
        if (attributes == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(nativeConfig, attributes | FILE_ATTRIBUTE_READONLY))
            return broken(systemError("SetFileAttributes"));
        // Captures the string instead of nativeConfig, whose buffer may be gone by the time this
        // runs.
        m_lift = [config, attributes] {
            SetFileAttributesW(reinterpret_cast<const wchar_t *>(config.utf16()), attributes);
        };
        return Arranged;
    }
    default:
        // arrange() handles the injected faults and FolderAsTarget itself, so they do not come
        // here.
        return broken(QStringLiteral("not a fault of the system"));
    }
}

} // namespace orvanta::test
