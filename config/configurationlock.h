#pragma once

#include "configurationlock_system.h"

#include <QString>

#include <optional>

namespace orvanta {

// Who holds a lock, as the holder wrote it in the lock file.
struct LockHolder
{
    QString program;
    qint64 pid = 0;
};

// Keeps other writers of Orvanta (the editor, orvanta-cli) away from one Config.xml while a save
// reads what it carries over and replaces the file: a lock the system holds on a file beside it,
// "Config.xml.lock" (beside the file a symlink leads to), removed when the lock is let go. The
// system lets go of it when its process ends in any way, so no lock outlives its writer.
class ConfigurationLock
{
public:
    // Long enough for another save of a large file, short enough for a person to wait.
    static constexpr int kWaitMs = 5000;

    explicit ConfigurationLock(const QString &targetPath);
    ~ConfigurationLock();
    ConfigurationLock(const ConfigurationLock &) = delete;
    ConfigurationLock &operator=(const ConfigurationLock &) = delete;

    // Waits up to `waitMs` for another writer; false when the lock cannot be had, errorString()
    // telling why (the reason alone: the caller names the file it meant to write). A target that
    // no save may replace (SaveTarget::refusal()) is refused before anything is made.
    bool lock(int waitMs = kWaitMs);
    // One try, no wait: false when another writer holds it (holder() tells who) or it cannot be
    // had at all, errorString() telling why either way.
    bool tryLock();
    // Whether the last try found the lock held by another writer, rather than failing outright.
    bool isBusy() const { return m_busy; }
    // The writer that holds the lock now, where its lock file tells.
    std::optional<LockHolder> holder() const;
    bool isLocked() const { return m_handle != lockfile::kNoHandle; }
    QString errorString() const { return m_error; }
    // The lock file's absolute path.
    QString lockPath() const { return m_lockPath; }

private:
    QString m_targetPath;
    QString m_lockPath;
    lockfile::Handle m_handle = lockfile::kNoHandle;
    QString m_error;
    bool m_busy = false;
};

} // namespace orvanta
