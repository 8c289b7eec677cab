#pragma once

#include "failurekind.h"

#include <QString>

class QFileDevice;

namespace orvanta {

// What stands at the path a save is to replace. A save replaces only a regular file, one that a
// symlink leads to included (the link stays and leads to the new file), or makes a new one; the
// new file keeps the old one's mode, owner and group.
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

    // Gives `file`, open to take the target's place, the target's mode, owner and group, as far
    // as the system lets this process; the system's reason when that fails.
    QString keepAttributes(QFileDevice &file) const;

private:
    QString m_finalPath;
    QString m_refusal;
    FailureKind m_refusalKind = FailureKind::None;
    bool m_exists = false;
    uint m_owner = 0;
    uint m_group = 0;
    uint m_permissions = 0; // QFileDevice::Permissions of the owner, group and others
};

// Whether two paths name one file, as a save finds its target: each made absolute, its symlinks
// followed. False when either is empty.
bool sameFile(const QString &a, const QString &b);

} // namespace orvanta
