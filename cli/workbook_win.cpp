#include "workbook_system.h"

#include <QDir>

#include <windows.h>

#include <string>

namespace orvanta::workbook {
namespace {

// `path` in the ANSI code page, or empty where a character has no place in it.
QByteArray inAnsiCodePage(const std::wstring &path)
{
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), nullptr, 0,
                                         nullptr, &lossy);
    if (size <= 0 || lossy)
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()), bytes.data(), size, nullptr,
                            &lossy) != size
        || lossy)
        return {};
    return bytes;
}

} // namespace

QByteArray fopenPath(const QString &folder)
{
    const std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
    QByteArray ansi = inAnsiCodePage(path);
    if (!ansi.isEmpty())
        return ansi;
    // A user's name in another script than the system's: the 8.3 name is ASCII where the volume
    // keeps such names.
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring shortPath(size, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), size);
    if (length == 0 || length >= size)
        return {};
    shortPath.resize(length);
    return inAnsiCodePage(shortPath);
}

} // namespace orvanta::workbook
