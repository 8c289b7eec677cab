#pragma once

#include <QString>

namespace orvanta {

// What the system says of a path, beyond what QFileInfo tells: filesystem_posix.cpp or
// filesystem_win.cpp.

// What stands at a path, for telling a person why it cannot be opened as a file.
enum class PathKind {
    Missing, // nothing, in a folder that may or may not be there
    File,    // a regular file
    Folder,
    Fifo,
    Device,
    Socket,
    Other,   // something else that is not a regular file
    Unknown, // the system does not say (no rights to look, say)
};

// The kind of what `path` names, its symbolic links followed.
PathKind pathKindOf(const QString &path);

// The Windows folder (GetWindowsDirectory), which a program started without a start folder of
// its own may find itself in; empty on other systems.
QString windowsFolder();

} // namespace orvanta
