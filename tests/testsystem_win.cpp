/*
 * Gives the tests on Windows the same functions as on POSIX systems. Where missingFacility() names
 * a reason, the matching function is a stub that returns its failure value, so a test should ask
 * first and skip. Error texts, killing the process, file identity and the churned lock file have
 * real implementations on the Win32 API.
 */
#include "testsystem.h"

#include <QDir>
#include <QProcess>

#include <windows.h>

namespace orvanta::test {

QString missingFacility(Facility facility)
{
    switch (facility) {
    case Facility::Fifo:
        return QStringLiteral("no FIFOs on Windows");
    case Facility::EndlessDevice:
        return QStringLiteral("no device that reads without end, as /dev/zero, on Windows");
    case Facility::MountNamespace:
        return QStringLiteral("no mount namespaces on Windows");
    case Facility::OtherUser:
        return QStringLiteral("acting as another user is not done on Windows");
    case Facility::AddressSpaceLimit:
        return QStringLiteral("no address space limit for a child process on Windows");
    case Facility::Fork:
        return QStringLiteral("no fork on Windows: a child process cannot be a copy of the test");
    case Facility::ShareModes:
    case Facility::ReadOnlyAttribute:
        return {};
    }
    return QStringLiteral("unknown facility");
}

QString systemError(const char *what)
{
    // Taken before anything else, since later calls may overwrite the last error.
    const DWORD code = GetLastError();
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // System messages end with a line break, which trimmed() removes. Without a message the bare
    // number is told; LocalFree() accepts the null pointer left then.
    const QString reason = text ? QString::fromWCharArray(text).trimmed() : QString::number(code);
    LocalFree(text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), reason);
}

qsizetype longestArgument()
{
    // Leaves 767 characters for the program's name and the other arguments.
    return 32000; // a whole command line holds at most 32767 characters
}

bool makeFifo(const QString &)
{
    return false;
}

QString endlessDevice()
{
    return {};
}

bool enterPrivateMountNamespace()
{
    return false;
}

void limitAddressSpace(QProcess &, qint64)
{
}

int runAsNobody(const std::function<int()> &)
{
    return 255;
}

int runInChild(const std::function<int()> &)
{
    return -1;
}

void killThisProcess()
{
    TerminateProcess(GetCurrentProcess(), 255);
    ExitProcess(255); // not reached
}

QStringList nobodyWrapper()
{
    return {};
}

bool isSuperUser()
{
    return false;
}

bool giveToNobody(const QString &, int)
{
    return false;
}

bool setModeAndOwner(const QString &, int, int, int)
{
    return false;
}

int setCreationMask(int)
{
    return 0;
}

QByteArray fileIdentity(const QString &path)
{
    // Access 0 asks for the file's attributes alone, so a file that others hold open can still be
    // identified. FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return {};
    // The two halves make one 64-bit index: high 1 and low 5 give 4294967301.
    return QByteArray::number(quint64(info.dwVolumeSerialNumber)) + ':'
            + QByteArray::number((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

int churnLockFile(const QString &path, const std::atomic<bool> &stop)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // DELETE access is needed to set the disposition below. CREATE_NEW fails on a file that exists
    // already, which ends in -1.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    int made = 0;
    FILE_DISPOSITION_INFO disposition{};
    while (!stop) {
        // While the file is marked for deletion others cannot open it; taking the mark back makes
        // it an ordinary file again. One round is both steps, all on the same handle.
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
            break;
        disposition.DeleteFile = FALSE;
        if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
            break;
        ++made;
    }
    // Marked once more, the file disappears when the handle is closed.
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(file);
    return made > 0 ? made : -1;
}

} // namespace orvanta::test
