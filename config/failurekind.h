#pragma once

#include <QString>

namespace orvanta {

// Why a file could not be read or written, as a person is told it: the windows turn each kind
// into their own words (editors/filemessages.h), orvanta-cli keeps the system's.
enum class FailureKind {
    None,
    ReadOnly,       // the file is marked read-only, or its file system is
    NotRegularFile, // a folder, a device, a FIFO or a socket stands in the file's place
    NoSuchFile,     // the file or its folder is not there
    HeldOpen,       // another program holds the file open and shares it with no one
    BeingSaved,     // another Orvanta or orvanta-cli holds the file's lock
    DiskFull,
    NoRights,
    OutOfMemory,
    Other,
};

// The kind of what the system reported as `code`: errno, or GetLastError() on Windows. In
// savetarget_posix.cpp or savetarget_win.cpp.
FailureKind failureOfSystemError(long code);
// The kind of what the last system call that failed reported, read before anything else runs.
FailureKind failureOfLastSystemCall();

} // namespace orvanta
