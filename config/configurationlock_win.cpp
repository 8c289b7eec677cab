#include "configurationlock_system.h"

#include <QDir>

#include <windows.h>

namespace orvanta::lockfile {
namespace {

std::wstring nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// What stands at the name where it is not a regular file: a folder or a reparse point (a
// symbolic link, a junction), which CreateFile would follow.
bool isInTheWay(DWORD attributes, Refusal *refusal)
{
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refusal->obstacle = Obstacle::SymbolicLink;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        refusal->obstacle = Obstacle::Folder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE)
        refusal->obstacle = Obstacle::Device;
    else
        return false;
    return true;
}

} // namespace

// The open file is the lock. One this writer makes is shared with readers only, so that no one
// removes or replaces it while it is held, and the system removes it when its holder closes it
// or dies. One found there is no writer's of ours (ours go as their writer does): it is opened
// to read only and shared with no one, so that nothing of it changes and every other writer
// finds it held.
Attempt tryTake(const QString &path, const QByteArray &holder, Held *held, Refusal *refusal)
{
    const std::wstring name = nativeName(path);
    if (isInTheWay(GetFileAttributesW(name.c_str()), refusal))
        return Attempt::InTheWay;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    bool madeHere = file != INVALID_HANDLE_VALUE;
    DWORD error = madeHere ? ERROR_SUCCESS : GetLastError();
    if (!madeHere && error == ERROR_FILE_EXISTS) {
        file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file != INVALID_HANDLE_VALUE ? ERROR_SUCCESS : GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE) {
        refusal->error = long(error);
        // Held; or let go a moment ago and not yet gone while a reader still has it open.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND)
            return Attempt::Busy;
        if (isInTheWay(GetFileAttributesW(name.c_str()), refusal))
            return Attempt::InTheWay;
        // Another user's file, or ours pending deletion while someone still has it open: either
        // may go, so it is waited for as a busy one.
        return error == ERROR_ACCESS_DENIED ? Attempt::Denied : Attempt::Failed;
    }
    if (madeHere) {
        // Only a courtesy for the message of the one who waits: no flush to disk.
        DWORD written = 0;
        WriteFile(file, holder.constData(), DWORD(holder.size()), &written, nullptr);
    }
    held->file = reinterpret_cast<Handle>(file);
    held->made = madeHere;
    return Attempt::Taken;
}

// No one removes or replaces an open file that shares no deleting.
bool stillHeld(const QString &, const Held &)
{
    return true;
}

void release(const QString &, const Held &held)
{
    CloseHandle(reinterpret_cast<HANDLE>(held.file));
}

bool holderOf(const QString &path, QString *program, qint64 *pid)
{
    const std::wstring name = nativeName(path);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    QByteArray bytes(4096, Qt::Uninitialized);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr))
        read = 0;
    CloseHandle(file);
    bytes.truncate(qsizetype(read));
    // "process id\napplication\n", as tryTake() wrote it.
    const QList<QByteArray> lines = bytes.split('\n');
    bool isNumber = false;
    *pid = lines.value(0).toLongLong(&isNumber);
    if (!isNumber || lines.size() < 2 || lines.at(1).isEmpty())
        return false;
    *program = QString::fromUtf8(lines.at(1));
    return true;
}

QString ownerOf(const QString &path)
{
    const std::wstring name = nativeName(path);
    DWORD size = 0;
    GetFileSecurityW(name.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0)
        return {};
    QByteArray descriptor(qsizetype(size), Qt::Uninitialized);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetFileSecurityW(name.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(), size, &size)
        || !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || !owner)
        return {};
    wchar_t account[256];
    wchar_t domain[256];
    DWORD accountSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, owner, account, &accountSize, domain, &domainSize, &use))
        return {};
    const QString user = QString::fromWCharArray(account, int(accountSize));
    return domainSize ? QString::fromWCharArray(domain, int(domainSize)) + u'\\' + user : user;
}

} // namespace orvanta::lockfile
