#include "savetarget.h"

#include "savetarget_system.h"

#include <QDir>
#include <QFileDevice>

#include <windows.h>

namespace orvanta {

namespace savetarget {

QString specialFileKind(const QString &)
{
    return QStringLiteral("a special file");
}

QString readOnlyMark(const QString &)
{
    return QStringLiteral("its read-only attribute is set");
}

FailureKind heldOpenOr(const QString &path, FailureKind kind)
{
    // ReplaceFileW may also tell it as a failure of its own (ERROR_UNABLE_TO_REMOVE_REPLACED).
    if (kind != FailureKind::NoRights && kind != FailureKind::Other)
        return kind;
    // Asked as the replacement does it, for the right to delete the file: a holder that lets others
    // read the file but not delete it refuses this too, while an open for reading would pass.
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE file = CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return kind;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? FailureKind::HeldOpen : kind;
}

} // namespace savetarget

FailureKind failureOfSystemError(long code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return FailureKind::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return FailureKind::NoSuchFile;
    case ERROR_ACCESS_DENIED:
        return FailureKind::NoRights;
    case ERROR_WRITE_PROTECT:
        return FailureKind::ReadOnly;
    case ERROR_DIRECTORY:
        return FailureKind::NotRegularFile;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return FailureKind::HeldOpen;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FailureKind::DiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return FailureKind::OutOfMemory;
    default:
        return FailureKind::Other;
    }
}

FailureKind failureOfLastSystemCall()
{
    // Must run right after the failed call, since another system call may overwrite the last
    // error.
    return failureOfSystemError(long(GetLastError()));
}

} // namespace orvanta
