#pragma once

// What stands where a save writes: the file it replaces, whether it may, and whether two paths
// name one file.
//
// - Make a SaveTarget before anything is written; a refusal() that is not empty means write
//   nothing and tell it.
// - sameFile() is the one answer to "do these paths name one file" for the save session and
//   orvanta-cli.

#include "failurekind.h"

#include <QString>

namespace orvanta {

// What stands at the path a save is to replace. A save replaces only a regular file, one that a
// symlink leads to included (the link stays and leads to the new file), or makes a new one
// (FileReplacement keeps the old one's owner, mode and attributes).
class SaveTarget
{
public:
    explicit SaveTarget(const QString &path);

    // The file a save writes: the path with its symlinks followed, absolute.
    QString finalPath() const { return m_finalPath; }
    bool exists() const { return m_exists; }
    // Why a save may not replace what stands there (English, as the system's reasons are), or
    // empty when it may.
    QString refusal() const { return m_refusal; }
    FailureKind refusalKind() const { return m_refusalKind; }
    // The kind of a failure to put the new file in the target's place, told as `kind`: HeldOpen
    // where another program holding the file open is what stopped it.
    FailureKind replaceFailure(FailureKind kind) const;

private:
    QString m_finalPath;
    QString m_refusal;
    FailureKind m_refusalKind = FailureKind::None;
    bool m_exists = false;
};

// Whether two paths name one file, as a save finds its target: each made absolute, its symlinks
// followed. False when either is empty.
bool sameFile(const QString &a, const QString &b);

} // namespace orvanta
