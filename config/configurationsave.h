#pragma once

// What a save tells back (SaveResult) and what its caller knows beforehand (SaveExpectation).
// Every save runs through a SaveSession (savesession.h).

#include "configurationfile.h"
#include "configurationlock.h"
#include "failurekind.h"
#include "fieldrow.h"
#include "sections.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace orvanta {

inline constexpr QByteArrayView kConfigurationFileName = "Config.xml";

struct SaveResult
{
    bool saved = false;
    // Saved, and the target's bytes were replaced: false when it held exactly what the save
    // would write, and nothing was touched.
    bool changed = false;
    // Saved and changed, but the folder could not be written to the disk after the new file took
    // the old one's place (errorString tells why): the new file stands, yet a power loss may
    // bring the old one back. A failure to tell all the same.
    bool mayNotSurvivePowerLoss = false;
    QString targetPath;         // the absolute path of the file the save wrote or meant to write
    QString errorString;        // the system's reason when not saved
    FailureKind failure = FailureKind::None; // what kind of reason that is
    QString systemError;        // the system's own words in errorString; empty where the reason is ours
    // Why the source could not be read, the reason alone (the path is sourcePath); empty when it was.
    QString sourceError;
    FailureKind sourceFailure = FailureKind::None; // its kind
    QString sourceSystemError;                     // and the system's own words in it, where it gave them
    QString sourcePath;
    // Another writer held the lock and the wait gave up; lockHolder names it where it could be told.
    bool lockBusy = false;
    std::optional<LockHolder> lockHolder;
    bool sourceCutShort = false; // the file carried over from was cut short ("Error file")
    TextPlace sourceZeroBytePlace; // where, when it was: the zero byte that ended its text
    // The source no longer holds what the caller read from it: nothing was written. What it
    // holds now is `sourceFingerprint`, to ask the user and save again with that expectation.
    bool sourceChanged = false;
    FileFingerprint sourceFingerprint;
    // The file carried over from is not well-formed: nothing was written, to lose nothing of it.
    bool sourceMalformed = false;
    TextPlace sourceErrorPlace;
    XmlParseStatus sourceErrorStatus = XmlParseStatus::WellFormed;
    QByteArray sourceErrorReason;
    explicit operator bool() const { return saved; }
};

// What the caller knows of the source from reading it before.
struct SaveExpectation
{
    // When given, a source whose bytes are no longer these stops the save (sourceChanged).
    std::optional<FileFingerprint> sourceFingerprint;
};

} // namespace orvanta
