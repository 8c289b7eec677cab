#include "filereplacement_system.h"

#include <QDir>

#include <windows.h>

#include <vector>

namespace orvanta {
namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

HANDLE handleOf(FileReplacement::System::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The largest write asked of the system at once: WriteFile takes a DWORD.
constexpr qint64 kLargestWrite = 1 << 30;

// Where ReplaceFileW moves the old file while the new one takes its name.
QString oldFilePath(const QString &finalPath)
{
    return finalPath + QStringLiteral(".orvanta-old");
}

// The target's discretionary access list, given to the new file `handle`. ReplaceFileW keeps the
// old file's own when it puts the new one in its place; this is for a system whose ReplaceFileW
// does not (Wine keeps the Unix mode instead), so a failure here is no failure of the save.
// Only a list that differs from the new file's own is given: Wine turns a list set on a file into
// a Unix mode of its own making (a file of mode 644 became 775, and now and then read-only).
void giveTargetsAccessList(const std::wstring &target, HANDLE handle)
{
    DWORD size = 0;
    GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0)
        return;
    std::vector<char> descriptor(size);
    if (!GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
        return;
    DWORD ownSize = 0;
    GetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, nullptr, 0, &ownSize);
    std::vector<char> own(ownSize);
    if (ownSize == size && GetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, own.data(), ownSize, &ownSize)
        && own == descriptor)
        return;
    SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, descriptor.data());
}

} // namespace

// Windows keeps no handle of a folder that can be written to the disk; NTFS writes the rename
// to its journal, and ReplaceFileW keeps the target's security descriptor, attributes and
// streams, so there is nothing to open here.
bool FileReplacement::System::openFolder()
{
    return true;
}

bool FileReplacement::System::openNewFile()
{
    const std::wstring path = native(newPath);
    // An old file left by a save killed just after the replacement: under the lock its writer is gone.
    const std::wstring backup = native(oldFilePath(finalPath));
    if (!DeleteFileW(backup.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return failWithSystemError(long(GetLastError()), QStringLiteral("%1, left by an earlier save, cannot be removed")
                                                                 .arg(QDir::toNativeSeparators(oldFilePath(finalPath))));
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < 2; ++attempt) {
        handle = CreateFileW(path.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            break;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            return failWithSystemError(long(code));
        // Left by a save that was killed: under the lock its writer is gone.
        if (attempt == 0 && !DeleteFileW(path.c_str()))
            return failWithSystemError(long(GetLastError()),
                                       QStringLiteral("%1, left by an earlier save, cannot be removed")
                                               .arg(QDir::toNativeSeparators(newPath)));
        if (attempt == 1)
            return failWithSystemError(long(code));
    }
    file = reinterpret_cast<Handle>(handle);
    made = true;
    if (targetExists)
        giveTargetsAccessList(native(finalPath), handle);
    return true;
}

bool FileReplacement::System::writeSome(const char *data, qint64 size, qint64 *written, bool cutShort)
{
    const qint64 asked = qMin(kLargestWrite, cutShort ? qMax<qint64>(1, size / 2) : size);
    DWORD done = 0;
    if (!WriteFile(handleOf(file), data, DWORD(asked), &done, nullptr))
        return failWithSystemError(long(GetLastError()));
    if (done == 0)
        return fail(QStringLiteral("the system took none of %1 bytes and gave no reason").arg(size));
    *written = qint64(done);
    return true;
}

bool FileReplacement::System::flush()
{
    return FlushFileBuffers(handleOf(file)) || failWithSystemError(long(GetLastError()));
}

bool FileReplacement::System::close()
{
    const HANDLE handle = handleOf(file);
    file = kNone;
    return CloseHandle(handle) || failWithSystemError(long(GetLastError()));
}

bool FileReplacement::System::putInPlace()
{
    const std::wstring target = native(finalPath);
    const std::wstring replacement = native(newPath);
    if (!targetExists) {
        return MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)
                || failWithSystemError(long(GetLastError()));
    }
    // ReplaceFileW, unlike a rename, keeps what the old file had: its security descriptor, its
    // attributes, its streams. The old file goes to a name of our own, not to one the system
    // makes up and may leave behind when it fails.
    const std::wstring backup = native(oldFilePath(finalPath));
    if (ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
        // What is left when this fails, the next save removes under the lock.
        DeleteFileW(backup.c_str());
        return true;
    }
    const DWORD code = GetLastError();
    // The old file was moved to the backup's name, but the new one could not take its place:
    // the old one goes back.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    return failWithSystemError(long(code));
}

bool FileReplacement::System::syncFolder()
{
    return true;
}

void FileReplacement::System::discard()
{
    const DWORD saved = GetLastError();
    if (file != kNone)
        CloseHandle(handleOf(std::exchange(file, kNone)));
    if (made && !replaced)
        DeleteFileW(native(newPath).c_str());
    made = made && replaced;
    SetLastError(saved);
}

} // namespace orvanta
