#pragma once

// What ConfigurationLock needs of the system: configurationlock_posix.cpp or configurationlock_win.cpp.
// The system holds the lock, not the file's content, so a writer that dies lets go of it at once.
// Whatever stands at the lock's name and was not made by this writer is never written into,
// truncated or removed: it may be anyone's file.

#include <QByteArray>
#include <QString>

namespace orvanta::lockfile {

// What one try found. Busy: another writer holds the lock file; FolderBusy: another program holds
// the lock of the folder while no lock file stands there; Denied: a file stands at the lock's
// name that this user may not open; InTheWay: something that is not a regular file stands there;
// Failed: the system refused for another reason.
enum class Attempt { Taken, Busy, FolderBusy, Denied, InTheWay, Failed };

// What stands at the lock's name where it is not a regular file.
enum class Obstacle { SymbolicLink, Folder, Fifo, Socket, Device, Other };

// The system's answer to a try that was not Taken: its error code (errno, or GetLastError() on
// Windows) where it refused, and for InTheWay what stands there.
struct Refusal
{
    long error = 0;
    Obstacle obstacle = Obstacle::Other;
};

// The open, held lock file; kNoHandle for none.
using Handle = qintptr;
constexpr Handle kNoHandle = -1;

// What one writer holds: the lock file, and where the system can lock it, the folder it stands in,
// which no one can remove or replace while it holds the file.
struct Held
{
    Handle file = kNoHandle;
    Handle folder = kNoHandle;
    bool made = false; // this writer made the file: only then may it write into it or remove it
};

// One try without waiting. Taken: `*held` holds the lock (a file it made holds `holder` for
// others to read). Otherwise `*refusal` tells the system's answer.
Attempt tryTake(const QString &path, const QByteArray &holder, Held *held, Refusal *refusal);
// Whether `held` still keeps other writers out: a lock whose file was removed or replaced does
// not, unless its folder is held too.
bool stillHeld(const QString &path, const Held &held);
// Lets go; a file this writer made is removed first, while still held, where the name still
// leads to it.
void release(const QString &path, const Held &held);
// Who holds the lock at `path` now, where the system tells; false where it does not.
bool holderOf(const QString &path, QString *program, qint64 *pid);
// The user who owns what stands at `path`, or nothing where it cannot be told.
QString ownerOf(const QString &path);

} // namespace orvanta::lockfile
