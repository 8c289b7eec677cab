#pragma once

// What ConfigurationLock needs of the system: configurationlock_posix.cpp or configurationlock_win.cpp.
// The system holds the lock, not the file's content, so a writer that dies lets go of it at once.

#include "failurekind.h"

#include <QByteArray>
#include <QString>

namespace orvanta::lockfile {

enum class Attempt { Taken, Busy, Failed };

// The open, held lock file; kNoHandle for none.
using Handle = qintptr;
constexpr Handle kNoHandle = -1;

// One try without waiting. Taken: `*handle` holds the lock and `holder` stands in the file for
// others to read. Failed: `*reason` holds the system's words, `*kind` their kind.
Attempt tryTake(const QString &path, const QByteArray &holder, Handle *handle, QString *reason, FailureKind *kind);
// Removes the lock file while still holding it, then lets go.
void release(const QString &path, Handle handle);
// What the holder wrote, or nothing where it cannot be read.
QByteArray holderOf(const QString &path);

} // namespace orvanta::lockfile
