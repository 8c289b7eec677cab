#pragma once

// Replaces one file with a new text so that the disk holds either the old file, untouched, or
// the whole new one: the text goes into a new file beside the target, which is written through
// to the disk and then put in the target's place in one step.
//
// Calling sequence, with the target's ConfigurationLock held from before the target was read:
//
//     FileReplacement replacement(lock);
//     if (!replacement.open()) ...                 // nothing was made
//     for each piece: if (!replacement.write(piece)) ...
//     if (!replacement.commit()) ...               // isReplaced() tells whether the new file stands
//
// - open() refuses what no save may replace (SaveTarget::refusal()), and a target that this user
//   may not write; it makes the new file as `TARGET.orvanta-new` with the target's owner, group,
//   mode, access list and extended attributes (where one that bears on access cannot be given,
//   it refuses, so that no save gives anyone more access than before). A file left at that name
//   by a save that was killed is removed first: under the lock, its writer is gone.
// - commit() writes the new file through to the disk, closes it, and puts it in the target's
//   place (rename, or ReplaceFileW on Windows, which keeps the target's security descriptor);
//   on POSIX it then writes the folder through to the disk, so that the replacement survives a
//   power loss.
//
// Error handling: every system call's result is checked. A failure before the new file takes
// the target's place leaves the target as it was and removes the new file (as does destroying a
// replacement that was not committed). A failure after it (the folder's sync) leaves the new
// file standing: isReplaced() is true, errorString() says why it may not survive a power loss.
// errorString() is the reason alone; the caller names the target.

#include "failurekind.h"
#include "private/savefaults.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace orvanta {

class ConfigurationLock;

class FileReplacement
{
public:
    // The target is the lock's: nothing is written without it held.
    explicit FileReplacement(ConfigurationLock &lock, SaveFaults faults = {});
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    bool open();
    bool write(QByteArrayView piece);
    bool commit();

    // The file replaced: the target's path with its symlinks followed, absolute.
    QString targetPath() const;
    // The new file stands in the target's place (commit() got past the rename).
    bool isReplaced() const;
    QString errorString() const;
    FailureKind failure() const;
    // The system's own words in errorString(), where they are the reason; empty otherwise.
    QString systemError() const;

    // Where the new text of `finalPath` is written until it takes its place: a name that every
    // writer of that file knows, so that the next one removes what a killed save left there.
    static QString newFilePath(const QString &finalPath);

    struct System; // the part of each system: filereplacement_posix.cpp or filereplacement_win.cpp

private:
    std::unique_ptr<System> m_system;
};

} // namespace orvanta
