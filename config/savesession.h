#pragma once

#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationlock.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "fieldrow.h"
#include "sections.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvanta {

struct SaveOptions; // the test seam, private/savefaults.h

// One save into Config.xml, of one section or several at once, from the lock to the commit; every
// save of the editor and of orvanta-cli runs through one:
//
//     SaveSession session(target);
//     if (!session.lock(waitStep) || !session.read(sourcePath, expectation))   // or use(...)
//         return session.result();              // why: errorString, sourceError, lockBusy, ...
//     session.losses(section);                  // what this section's save drops, as check tells it
//     const SaveResult &saved = session.commit(section, rows);   // or commit(sections, gate)
//     saved.saved, saved.changed, saved.errorString, saved.targetPath
//
// lock()     takes the target's ConfigurationLock as ConfigurationLock::lock() does: while another
//            writer holds it, the caller's wait step is asked between tries until it gives up.
// read()     reads the source under the lock, or use() takes a source read before (the standard
//            input, a source gone since it was opened, with the bytes it was read from where they
//            are kept: without them a commit that changes nothing is found out by reading the
//            target). What the target holds is known from then on: targetFingerprint(), and the
//            bytes a commit compares with.
// losses()   the findings of check that a save of these sections loses (sectionLosses()); or the
//            commit finds them in its own build and asks the caller's gate before it replaces.
// commit()   builds the document once, with the rows of every section given and the others
//            carried over, and writes it through a FileReplacement: compared with what the target
//            holds as it goes, a save that would write the same bytes writes nothing (changed
//            false, saved true). Rows whose values the reader would not take back
//            (storedValueFault()) are refused before anything is written. The new file is on
//            the disk before it takes the target's place; a failure after that (the folder's
//            sync) is told with mayNotSurvivePowerLoss. Nothing is written without the lock.
// commitText() writes any other text (a CSV) the same way, under the same lock.
// Running out of memory anywhere fails the session as any other failure, with its reason.
class SaveSession
{
public:
    explicit SaveSession(const QString &targetPath);
    // With faults for a test to make a step fail.
    SaveSession(const QString &targetPath, const SaveOptions &options);
    ~SaveSession();
    SaveSession(const SaveSession &) = delete;
    SaveSession &operator=(const SaveSession &) = delete;

    // The absolute path of the file the save replaces.
    QString targetPath() const { return m_result.targetPath; }

    // False with result() telling why: the lock cannot be had, or the wait step gave up while
    // another writer held it (lockBusy, lockHolder). A target no save may replace is refused here.
    bool lock(const LockWait &wait = waitUpTo(ConfigurationLock::kWaitMs));
    bool isLocked() const;

    // Reads `sourcePath` under the lock. A source that cannot be read carries nothing over
    // (sourceError tells why), unless it is the target itself: that is refused, as is a source
    // that is not well-formed or no longer holds what `expectation` says was read (sourceChanged).
    bool read(const QString &sourcePath, const SaveExpectation &expectation = {});
    // Takes a source read before: `bytes` as read from `sourcePath` (an empty path for none, such
    // as the standard input), `source` their reading. Empty `bytes`: not kept.
    void use(const QString &sourcePath, const ConfigurationFile &source, const QByteArray &bytes);

    const ConfigurationFile &source() const { return m_source; }
    const QByteArray &sourceBytes() const { return m_sourceBytes; }
    // What the target held when the source was read (the fingerprint of none where it did not exist).
    FileFingerprint targetFingerprint() const { return m_targetFingerprint; }

    // The section's fields as its editor lists them, listed once.
    const SectionRows &listed(Section section) const;
    // What check tells of the source that a save of `section` loses.
    QVector<CheckFinding> losses(Section section) const;
    // What a save of all of `sections` loses (the rows given do not matter, only which sections).
    QVector<CheckFinding> losses(const SavedSections &sections) const;
    // Why a commit of `sections` is refused before anything is written (a value holds a control
    // character); empty where it is not.
    static QString refusedRows(const SavedSections &sections);
    // The document a commit would write, whole, as for the standard output.
    QByteArray build(Section section, const SectionRows &rows, bool *tooLarge = nullptr) const;
    QByteArray build(const SavedSections &sections, bool *tooLarge = nullptr) const;
    // Whether a commit of `sections` would replace the target, by the commit's own rule: a target
    // not read under the lock, or one that holds other bytes than the build. What --dry-run tells.
    bool wouldChange(const SavedSections &sections) const;

    // Told what the save loses, where it loses anything, before the file is replaced; returns
    // false to write nothing.
    using LossGate = std::function<bool(const QVector<CheckFinding> &losses)>;
    // With `mayLose`, the losses are found in the commit's own build, not in one of their own;
    // a source taken without its bytes (use()) is not checked.
    const SaveResult &commit(Section section, const SectionRows &rows, const LossGate &mayLose = {});
    const SaveResult &commit(const SavedSections &sections, const LossGate &mayLose = {});
    // Writes the text that `write` hands on into the target, as a commit writes the document:
    // under the lock, nothing touched where the target holds it already. No source is needed.
    const SaveResult &commitText(const TextWriter &write);
    // The commit stopped at `mayLose`.
    bool lossesRefused() const { return m_lossesRefused; }
    const SaveResult &result() const { return m_result; }

private:
    // The scan took the source's bytes whole (LayoutScan): every save of its listed fields
    // writes those bytes back.
    bool sourceProven() const;
    // The "Error file" of the source, with the zero byte's place.
    void noteCutShort(const ConfigurationFile &source);
    bool failed(const QString &reason, FailureKind kind = FailureKind::Other, const QString &systemError = {});
    // Writes what `write` hands on, compared with what the target holds; `beforeCommit`, when
    // given, has the last word before the file is replaced: a reason stops it.
    void replaceTarget(const TextWriter &write, const std::function<QString()> &beforeCommit = {});

    std::unique_ptr<const SaveOptions> m_options;
    std::optional<ConfigurationLock> m_lock;
    QString m_sourcePath;
    ConfigurationFile m_source;
    QByteArray m_sourceBytes;
    // What the target holds; `m_targetKnown` false when the target was not read (not there).
    QByteArray m_targetBytes;
    bool m_targetKnown = false;
    FileFingerprint m_targetFingerprint;
    mutable std::optional<SectionRows> m_listed[kSectionFormats.size()];
    // A section whose listed fields were found to give the target's bytes back: a commit of
    // those fields has nothing to write and needs no second build.
    mutable std::optional<Section> m_writesBack;
    bool m_lossesRefused = false;
    SaveResult m_result;
};

} // namespace orvanta
