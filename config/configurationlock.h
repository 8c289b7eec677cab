#pragma once

#include "configurationlock_system.h"
#include "failurekind.h"

#include <QString>

#include <functional>
#include <optional>

namespace orvanta {

class ConfigurationLock;

// Who holds a lock, as the system tells it.
struct LockHolder
{
    QString program;
    qint64 pid = 0;
};

// How a writer waits for a lock that another writer holds: called between tries, with the lock
// as the last try left it (holder(), errorString()); returns false to give up, true to try
// again. The step itself waits between tries, ConfigurationLock::kPollMs or so. orvanta-cli gives
// up after a bounded wait (waitUpTo()); the editor waits until its user says "Отмена".
using LockWait = std::function<bool(const ConfigurationLock &lock)>;

// The bounded wait: sleeps ConfigurationLock::kPollMs between tries and gives up once `waitMs`
// have passed since it was made.
LockWait waitUpTo(int waitMs);

// Keeps other writers of Orvanta (the editor, orvanta-cli) away from one Config.xml while a save
// reads what it carries over and replaces the file: a lock the system holds on a file beside it,
// "Config.xml.lock" (beside the file a symlink leads to), and on POSIX on the folder that holds
// it. The system lets go of both when the process ends in any way, so no lock outlives its
// writer. The file is made readable for every user of the folder and removed by the writer that
// made it as it lets go; a file found there (left by a writer that died, another user's, a link
// to another file) is locked as it stands, never written into or removed. Removing or replacing
// the file while it is held lets no one in while the folder is held too (on Windows no one can
// while it is open); where it is not, stillHeld() tells, and a save that finds it so writes
// nothing.
//
// - lock(wait) is the one way to wait for it: it tries, and while the lock is busy (another
//   writer holds it, or a lock file this user may not open stands there, which may go as its
//   writer ends) asks `wait` between tries. tryLock() tries once.
// - Every failure is told by errorString(), the reason alone (the caller names the file it meant
//   to write), and by failure(), its kind, from the system's error code. A busy lock is told the
//   same way after one try or a whole wait: who holds it where the system tells, and which lock
//   (the lock file, or on POSIX the folder); a lock file this user may not open, with its owner.
class ConfigurationLock
{
public:
    // How long orvanta-cli waits for another writer: long enough for another save of a large
    // file, short enough for a person to wait.
    static constexpr int kWaitMs = 5000;
    // How often a waiting writer looks again: the system has no lock that waits for a while only.
    static constexpr int kPollMs = 20;

    explicit ConfigurationLock(const QString &targetPath);
    ~ConfigurationLock();
    ConfigurationLock(const ConfigurationLock &) = delete;
    ConfigurationLock &operator=(const ConfigurationLock &) = delete;

    // Tries, and while the lock is busy (isBusy()) asks `wait` between tries until it gives up;
    // false when the lock cannot be had, errorString() telling why. A target that no save may
    // replace (SaveTarget::refusal()) is refused before anything is made.
    bool lock(const LockWait &wait = waitUpTo(kWaitMs));
    // One try, no wait: false when another writer holds it (holder() tells who) or it cannot be
    // had at all, errorString() telling why either way.
    bool tryLock();
    // Whether the last try found the lock held by another writer, or a lock file this user may
    // not open (which may go as its writer ends), rather than failing outright.
    bool isBusy() const { return m_busy; }
    // Whether the last try found a lock file this user may not open (errorString() names its owner).
    bool isDenied() const { return m_denied; }
    // The writer that holds the lock now, where the system tells.
    std::optional<LockHolder> holder() const;
    bool isLocked() const { return m_held.file != lockfile::kNoHandle; }
    // Whether the lock's name still leads to the file locked; false, with errorString() telling
    // so, when it was removed or replaced since: another writer may hold a lock of its own now.
    // Asked just before a commit.
    bool stillHeld();
    QString errorString() const { return m_error; }
    FailureKind failure() const { return m_failure; }
    // The system's own words for the failure, where they are the reason; empty otherwise.
    QString systemError() const { return m_systemError; }
    // The lock file's absolute path.
    QString lockPath() const { return m_lockPath; }
    // The file the lock keeps other writers away from, as it was given.
    QString targetPath() const { return m_targetPath; }

private:
    // The reason of a try that found the lock busy: held by another writer (`found` tells which
    // lock), or a lock file this user may not open.
    void noteBusy(lockfile::Attempt attempt, long systemError);

    QString m_targetPath;
    QString m_lockPath;
    lockfile::Held m_held;
    QString m_error;
    QString m_systemError;
    FailureKind m_failure = FailureKind::None;
    bool m_busy = false;
    bool m_denied = false;
};

} // namespace orvanta
