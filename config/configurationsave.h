#pragma once

#include "configurationfile.h"
#include "configurationlock.h"
#include "failurekind.h"
#include "fieldrow.h"
#include "sections.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace orvanta {

class ConfigurationLock;

inline constexpr QByteArrayView kConfigurationFileName = "Config.xml";

// The steps of replacing Config.xml, in order; each can fail on its own.
enum class SaveStep { Lock, Create, Write, Flush, Commit };

struct SaveResult
{
    bool saved = false;
    // Saved, and the target's bytes were replaced: false when it held exactly what the save
    // would write, and nothing was touched.
    bool changed = false;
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

// The whole document: `own` from `ownRows` (a row without a data code is left out), the other
// two sections carried over from `source` as their editors list them, the marker as `source`
// holds it ("1" where it holds none). Empty, with `*tooLarge` set, when the text would be longer
// than a file that ConfigurationFile reads.
QByteArray buildConfiguration(Section own, const SectionRows &ownRows, const ConfigurationFile &source,
                              bool *tooLarge = nullptr);

// Lets a test make one step of a save fail: returns true to fail that step. It may also throw,
// as an allocation that fails would.
using SaveFaults = std::function<bool(SaveStep)>;

// How one save runs; the defaults are those of every real save.
struct SaveOptions
{
    // Empty: none.
    SaveFaults faults;
    // The target's lock the caller holds: a save whose lock was removed or replaced meanwhile
    // writes nothing (ConfigurationLock::stillHeld()), asked just before the commit.
    ConfigurationLock *heldLock = nullptr;
};

// What the caller knows of the source from reading it before.
struct SaveExpectation
{
    // When given, a source whose bytes are no longer these stops the save (sourceChanged).
    std::optional<FileFingerprint> sourceFingerprint;
};

// Builds the document with the other sections carried over from `sourcePath` and replaces
// `targetPath` atomically: on any failure the old file keeps its bytes and no temporary is left.
// A source that cannot be read carries nothing over, unless it is the file replaced: then, as for
// a source that is not well-formed, nothing is written. The target's ConfigurationLock is held from reading the source to the end.
// Only a regular file is replaced (through a symlink the file it leads to, the link kept), and
// only one whose owner may write it; anything else is refused before anything is written. The
// new file keeps the old one's mode, owner and group as far as the system lets this process.
// Running out of memory is a failure like any other, with its reason.
SaveResult saveConfiguration(Section own, const SectionRows &ownRows, const QString &sourcePath,
                             const QString &targetPath = QString::fromLatin1(kConfigurationFileName),
                             const SaveExpectation &expectation = {}, const SaveOptions &options = {});

struct ListedCheck
{
    // The section's listed fields; none: no check.
    const SectionRows *listed = nullptr;
    QByteArrayView sourceBytes;
    // Told, once the text is made and before the file is replaced, whether a save of the listed
    // fields gives `sourceBytes` back; returns why the save is not to go on, or nothing.
    std::function<QString(bool writesBack)> beforeCommit;
};

// Writes the document that buildConfiguration() gives into `targetPath` as it is built, a piece
// at a time, and replaces the file atomically as saveConfiguration() does. It takes no lock: the
// caller holds the target's ConfigurationLock from before it read `source`. `held`, when given,
// is what the target holds, read under that lock (see replaceFile()).
// `check`, when given, compares a save of the listed fields with the source in the same build:
// only the own section is made twice.
SaveResult writeConfiguration(const QString &targetPath, Section own, const SectionRows &ownRows,
                              const ConfigurationFile &source, const SaveOptions &options = {},
                              const QByteArray *held = nullptr, const ListedCheck &check = {});

// Where the document that buildConfiguration() gives first differs from `bytes`, built a piece
// at a time and compared as it goes, never whole in memory; -1 where they are equal.
qsizetype firstDifferenceOfSave(Section own, const SectionRows &ownRows, const ConfigurationFile &source,
                                QByteArrayView bytes);

// Takes the pieces of a text as it is written; false when a piece could not be taken.
using TextDrain = std::function<bool(QByteArrayView piece)>;
// Hands a whole text to the drain it is given; false when the text could not be made or a piece
// could not be taken.
using TextWriter = std::function<bool(const TextDrain &drain)>;

// The one way a file is written: replaces `targetPath` atomically with the text that `write`
// hands on. A FIFO, device, folder or read-only file stands as it was, refused before anything
// is made; on any failure the old file keeps its bytes and no temporary is left. The text is
// compared with what the target holds as it comes: where it is the same to the last byte,
// nothing is written or touched (saved, not changed). `held` is what the target holds, where the
// caller read it under the target's lock; without it the target is read alongside.
// `beforeCommit`, when given, is the last word before the file is replaced: a reason stops it.
SaveResult replaceFile(const QString &targetPath, const TextWriter &write, const SaveOptions &options = {},
                       const QByteArray *held = nullptr, const std::function<QString()> &beforeCommit = {});

} // namespace orvanta
