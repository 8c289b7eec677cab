#pragma once

// A writing command's save, on the one save session, and how every writing command ends.
//
// - Construct a WriteSession before looking at the rows: it takes the target's lock (unless the
//   output is the standard output or the run is --dry-run), then reads the source, so that no
//   other save between the reading and the commit is overwritten unread.
// - Change the rows of one section, or of several, and hand them to commitRows(), which commits
//   them at once, tells a new file, and prints what --format json asks; it returns the exit status.
// - A failure to lock or to write ends the command through fail() with the path and the reason;
//   so does a new file whose folder could not be written to the disk (after the JSON, if asked).

#include "invocation.h"
#include "savesession.h"

#include <QJsonObject>

namespace orvanta::cli {

class WriteSession
{
public:
    WriteSession(Invocation &invocation, bool mayBeNew);
    ~WriteSession();

    const Source &source() const { return m_source; }
    // Whether the save writes back the file it read: no --output, or one that names that file.
    bool writesInPlace() const;
    SectionRows rows(Section section) const { return m_session.listed(section); }
    // The result of the last commit that wrote or meant to write the file.
    const SaveResult &lastSave() const { return m_session.result(); }
    bool wouldChange(const SavedSections &sections) const { return m_session.wouldChange(sections); }

    // Saves the rows of every section given, in one commit, or with --dry-run prints the change;
    // what the save would lose refuses it (Refused) unless --force is given.
    int commit(const SavedSections &sections);

    // In diff's text, every section as the file lists it now and as it would list it after a
    // save of `sections`; empty when no field would change.
    QByteArray changeText(const SavedSections &sections) const;

private:

    Invocation &m_invocation;
    bool m_toStdout = false;
    QString m_target;
    SaveSession m_session;
    Source m_source;
    bool m_referencesTold = false; // the source's numeric character references, warned of once
};

// --format json's answer of a write: the file, whether it changed, whether it was made (or would
// be, with --dry-run), the differences.
void printWriteJson(Invocation &invocation, bool changed, bool created, const QJsonObject &differences);
// --format json's answer of a write that failed or was refused with `status`: the file, "changed"
// false, the message and, for a refusal, the findings or conflicts that the invocation holds.
void printFailureJson(Invocation &invocation, const QString &error, int status);

// How every writing command ends: the rows of every section given committed at once, a new file
// told, and with --format json what the write did. Rows equal to `asRead` for every section,
// written in place, are nothing to do: nothing is committed.
int commitRows(Invocation &invocation, WriteSession &session, const SavedSections &sections,
               const SavedSections *asRead = nullptr);
int commitRows(Invocation &invocation, WriteSession &session, Section section, const SectionRows &rows,
               const SectionRows *asRead = nullptr);

// Writes what `write` hands on into `target` (a CSV, a workbook) as a save writes Config.xml:
// under its lock, replaced whole, nothing touched where it holds those bytes already. Any
// failure ends the command through fail().
void writeOutputFile(const QString &target, const TextWriter &write, int failCode = Failed);

} // namespace orvanta::cli
