#pragma once

// The state of one FileReplacement and the steps each system takes: the common part is in
// filereplacement.cpp, the steps in filereplacement_posix.cpp or filereplacement_win.cpp.

#include "filereplacement.h"

#include <QString>

namespace orvanta {

struct FileReplacement::System
{
    // A handle of the system; kNone for none.
    using Handle = qintptr;
    static constexpr Handle kNone = -1;

    System(ConfigurationLock &heldLock, SaveFaults saveFaults);

    // What the fault seam says of `step`: None lets it run, Fail and SystemError fail it here,
    // ShortWrite is for the writer to act on.
    SaveFault::Effect ask(SaveStep step);
    // Failures, each recorded for errorString(); all return false.
    bool fail(const QString &reason, FailureKind kind = FailureKind::Other, const QString &systemWords = {});
    // The system answered `code` (errno, GetLastError()); `what`, when given, goes before its words.
    bool failWithSystemError(long code, const QString &what = {});
    // What the fault seam made of the last step asked, as the failure it stands for.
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
    // Closes what is open and removes the new file where it did not take the target's place;
    // no failure is told, the one that led here is. Nothing is left to do when it is called again.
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
    // The last fault the seam gave, for failAsInjected().
    SaveFault lastFault;
    QString error;
    QString systemError;
    FailureKind kind = FailureKind::None;
};

} // namespace orvanta
