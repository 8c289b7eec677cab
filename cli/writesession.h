#pragma once

// A writing command's save, on the one save session, and how every writing command ends.
//
// - Construct a WriteSession before looking at the rows: it takes the target's lock (unless the
//   output is the standard output or the run is --dry-run), then reads the source, so that no
//   other save between the reading and the commit is overwritten unread.
// - Change the rows of one section and hand them to commitRows(), which commits them, tells a
//   new file, and prints what --format json asks; it returns the exit status.
// - A failure to lock or to write ends the command through fail() with the path and the reason.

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
    SectionRows rows(Section section) const { return m_session.listed(section); }
    // The result of the last commit that wrote or meant to write the file.
    const SaveResult &lastSave() const { return m_session.result(); }

    // Saves `rows` as `section`, or with --dry-run prints the change; what the save would lose
    // refuses it (Refused) unless --force is given.
    int commit(Section section, const SectionRows &rows);

private:
    // In diff's form, every section as the file lists it now and as it would list it after.
    void printChange(Section section, const SectionRows &rows) const;

    Invocation &m_invocation;
    bool m_toStdout = false;
    QString m_target;
    SaveSession m_session;
    Source m_source;
    bool m_referencesTold = false; // the source's numeric character references, warned of once
};

// --format json's answer of a write: the file, whether it changed, the differences.
void printWriteJson(Invocation &invocation, bool changed, const QJsonObject &differences);

// How every writing command ends: `rows` committed, a new file told, and with --format json what
// the write did. Rows equal to `asRead`, written in place, are nothing to do: nothing is
// committed. With `differences` given, the JSON is handed back instead of printed.
int commitRows(Invocation &invocation, WriteSession &session, Section section, const SectionRows &rows,
               const SectionRows *asRead = nullptr, QJsonObject *differences = nullptr, bool *changedOut = nullptr);

} // namespace orvanta::cli
