#pragma once

// The kinds of reason why a file could not be read or written, so that code above the system
// layer decides what happened from a code, never from the words of a message.
//
// - The per-system code maps the system's error (errno, GetLastError()) to a kind through
//   failureOfSystemError(), one table for each system.
// - The kind becomes words only at the end: the windows say each kind in their own Russian
//   words (failureReason() in editors/filemessages.h), with the system's own text added;
//   orvanta-cli prints the system's own message.

#include <QString>

namespace orvanta {

// Each kind is a reason that the user can act on differently.
enum class FailureKind {
    None,
    ReadOnly,       // the file is marked read-only, or its file system is
    NotRegularFile, // a folder, a device, a FIFO or a socket stands in the file's place
    NoSuchFile,     // the file or its folder is not there
    HeldOpen,       // another program holds the file open and shares it with no one
    BeingSaved,     // another Orvanta or orvanta-cli holds the file's lock
    LockInTheWay,   // a link, a folder or another thing that is not a file stands at the lock's name
    DiskFull,
    NoRights,
    OutOfMemory,
    Other,
};

// The kind of the error `code` that the system returned: errno, or GetLastError() on Windows.
// Defined in savetarget_posix.cpp or savetarget_win.cpp.
FailureKind failureOfSystemError(long code);
// The kind of the error of the last system call that failed (errno, or GetLastError()). Call it
// straight after the failing call, before anything else can change that error.
FailureKind failureOfLastSystemCall();

} // namespace orvanta
