#include "filesystem.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <algorithm>
#include <string>

namespace orvanta {

PathKind pathKindOf(const QString &path)
{
    // Windows drops the blanks and dots that end a name: a name of nothing else would name its
    // folder, and no file can bear it.
    const QString last = QFileInfo(path).fileName();
    if (!last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..")
        && std::all_of(last.cbegin(), last.cend(), [](QChar c) { return c == u' ' || c == u'.'; }))
        return PathKind::Missing;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Unknown;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    // A device (NUL, COM1) or a pipe answers to the same name as a file: its handle tells.
    const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return PathKind::File;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    switch (type) {
    case FILE_TYPE_CHAR:
        return PathKind::Device;
    case FILE_TYPE_PIPE:
        return PathKind::Fifo;
    default:
        return PathKind::File;
    }
}

QString windowsFolder()
{
    wchar_t folder[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return QString();
    return QDir::fromNativeSeparators(QString::fromWCharArray(folder, int(length)));
}

} // namespace orvanta
