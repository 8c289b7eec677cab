#include "configurationlock_system.h"

#include <QDir>

#include <windows.h>

namespace orvanta::lockfile {
namespace {

std::wstring nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

// The open file is the lock: it is shared with readers only, and the system removes it when its
// holder closes it or dies.
Attempt tryTake(const QString &path, const QByteArray &holder, Handle *handle, QString *reason, FailureKind *kind)
{
    const std::wstring name = nativeName(path);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        // Held, or let go a moment ago and not yet gone while a reader still has it open.
        if (error == ERROR_SHARING_VIOLATION
            || (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES
                && !(attributes & FILE_ATTRIBUTE_DIRECTORY)))
            return Attempt::Busy;
        *reason = qt_error_string(int(error));
        *kind = failureOfSystemError(long(error));
        return Attempt::Failed;
    }
    // Only a courtesy for the message of the one who waits: no flush to disk.
    DWORD written = 0;
    if (SetEndOfFile(file))
        WriteFile(file, holder.constData(), DWORD(holder.size()), &written, nullptr);
    *handle = reinterpret_cast<Handle>(file);
    return Attempt::Taken;
}

void release(const QString &, Handle handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

QByteArray holderOf(const QString &path)
{
    const std::wstring name = nativeName(path);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    QByteArray bytes(4096, Qt::Uninitialized);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr))
        read = 0;
    CloseHandle(file);
    bytes.truncate(qsizetype(read));
    return bytes;
}

} // namespace orvanta::lockfile
