#include "configurationlock.h"

#include "savetarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace orvanta {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr QByteArrayView kProbeContent = "0\n"; // what QLockFile writes first: a process id

// QLockFile keeps the system's reason to itself; writing a file of its kind there tells it.
QString systemReason(const QString &lockPath)
{
    QFile probe(lockPath + QStringLiteral(".probe"));
    QString reason;
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        reason = probe.errorString();
    else if (probe.write(kProbeContent.data(), kProbeContent.size()) != kProbeContent.size() || !probe.flush())
        reason = probe.errorString();
    if (probe.isOpen()) {
        probe.close();
        probe.remove();
    }
    return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}

} // namespace

ConfigurationLock::ConfigurationLock(const QString &targetPath)
    : m_targetPath(targetPath),
      // Two writers that reach one file by different names (a symlink, "..") meet at one lock.
      m_lockPath(SaveTarget(targetPath).finalPath() + QStringLiteral(".lock")),
      m_lock(std::make_unique<QLockFile>(m_lockPath))
{
    // A save of a very large file may take longer than any age limit; a lock is stale only when
    // the process that holds it is gone (Qt checks its process id and boot).
    m_lock->setStaleLockTime(0);
}

ConfigurationLock::~ConfigurationLock() = default;

bool ConfigurationLock::lock(int waitMs)
{
    // Nothing is made beside what no save may replace: not even a lock beside a device.
    const SaveTarget target(m_targetPath);
    if (!target.refusal().isEmpty()) {
        m_error = target.refusal();
        return false;
    }
    if (m_lock->tryLock(waitMs)) {
        m_error.clear();
        return true;
    }
    const QString lockFile = QDir::toNativeSeparators(m_lockPath);
    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host, application;
        const QString holder = m_lock->getLockInfo(&pid, &host, &application)
                ? QStringLiteral(" (%1, process %2)").arg(application).arg(pid)
                : QString();
        m_error = QStringLiteral("another program%1 is saving the file: its lock %2 was not released within %3 s")
                .arg(holder, lockFile).arg(waitMs / kMsPerSecond);
        break;
    }
    default:
        m_error = QStringLiteral("the lock %1 cannot be created: %2").arg(lockFile, systemReason(m_lockPath));
        break;
    }
    return false;
}

bool ConfigurationLock::isLocked() const
{
    return m_lock->isLocked();
}

} // namespace orvanta
