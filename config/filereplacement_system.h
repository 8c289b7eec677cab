#pragma once

// The state of one FileReplacement, shared by the common code and the code for each system.
//
// - filereplacement.cpp holds what every system does the same way: the order of the steps,
//   the test faults, the recording of failures. It calls the per-system steps declared below.
// - filereplacement_posix.cpp and filereplacement_win.cpp implement those steps; CMake builds
//   one of them.
// - A per-system step that fails records why with fail() or failWithSystemError() and returns
//   false; the common code then stops and cleans up with discard().

#include "filereplacement.h"

#include <QString>

namespace orvanta {

struct FileReplacement::System
{
    // A handle of the system; kNone for none.
    using Handle = qintptr;
    static constexpr Handle kNone = -1;

    System(ConfigurationLock &heldLock, SaveFaults saveFaults);

    // What the test faults (SaveFaults) ask of `step`: None lets it run, Fail and SystemError
    // make the caller fail it, ShortWrite makes the writer take only part of a piece.
    SaveFault::Effect ask(SaveStep step);
    // Record a failure for errorString() and failure(); all return false.
    bool fail(const QString &reason, FailureKind kind = FailureKind::Other, const QString &systemWords = {});
    // The system returned `code` (errno, GetLastError()); `what`, when given, is put before the
    // system's words.
    bool failWithSystemError(long code, const QString &what = {});
    // Records the failure that the last test fault stands for.
    bool failAsInjected();

    // Per system.
    bool openNewFile();
    // Writes up to `size` bytes, at least one; false with the failure recorded.
    bool writeSome(const char *data, qint64 size, qint64 *written, bool cutShort);
    bool flush();
    bool close();
    bool putInPlace();
    // Opens the folder for syncFolder(), before anything is made, so that a folder that cannot
    // be synced stops the save while the target is as it was.
    bool openFolder();
    bool syncFolder();
    // Closes what is open and removes the new file unless it has replaced the target. It records
    // no failure of its own, so the one that led here is what is reported. Calling it again does
    // nothing.
    void discard();

    ConfigurationLock &lock;
    SaveFaults faults;
    QString finalPath;
    QString newPath;
    bool targetExists = false;
    bool opened = false;
    bool made = false;     // the new file is there, at newPath
    bool replaced = false; // it stands at finalPath
    bool failed = false;
    Handle file = kNone;
    Handle folder = kNone;
    // The last test fault given, for failAsInjected().
    SaveFault lastFault;
    QString error;
    QString systemError;
    FailureKind kind = FailureKind::None;
};

} // namespace orvanta
