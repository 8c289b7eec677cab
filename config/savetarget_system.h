#pragma once

// What SaveTarget needs of the system beyond Qt: savetarget_posix.cpp or savetarget_win.cpp.

#include "failurekind.h"

#include <QString>

namespace orvanta::savetarget {

// What a file is that is neither a regular file nor a folder, in a few words: "a FIFO".
QString specialFileKind(const QString &path);
// How the system marks `path` read-only, in a few words: "mode 0444".
QString readOnlyMark(const QString &path);
// `kind`, or HeldOpen where the system refuses to replace `path` only because another program
// holds it open: Windows may tell that as a lack of rights, or as a failure of ReplaceFileW.
FailureKind heldOpenOr(const QString &path, FailureKind kind);

} // namespace orvanta::savetarget
