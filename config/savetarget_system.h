#pragma once

// What SaveTarget needs of the system beyond Qt: savetarget_posix.cpp or savetarget_win.cpp.

#include <QString>

namespace orvanta::savetarget {

// What a file is that is neither a regular file nor a folder, in a few words: "a FIFO".
QString specialFileKind(const QString &path);
// How the system marks `path` read-only, in a few words: "mode 0444".
QString readOnlyMark(const QString &path);

} // namespace orvanta::savetarget
