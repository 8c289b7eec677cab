#include "configurationlock.h"

#include "savetarget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace orvanta {
namespace {

constexpr double kMsPerSecond = 1000.0;
// How often a waiting writer looks again: the system has no lock that waits for a while only.
constexpr int kPollMs = 20;

// "process id\napplication\n", for a system that cannot tell who holds a lock.
QByteArray holderText()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
            + QCoreApplication::applicationName().toUtf8() + '\n';
}

// " (orvanta-cli, process 123)", or nothing where the system tells no holder.
QString holderDescription(const std::optional<LockHolder> &holder)
{
    if (!holder)
        return {};
    return QStringLiteral(" (%1, process %2)").arg(holder->program).arg(holder->pid);
}

// " (it belongs to nobody)", or nothing where the owner cannot be told.
QString ownerDescription(const QString &lockPath)
{
    const QString owner = lockfile::ownerOf(lockPath);
    return owner.isEmpty() ? QString() : QStringLiteral(" (it belongs to %1)").arg(owner);
}

} // namespace

ConfigurationLock::ConfigurationLock(const QString &targetPath)
    : m_targetPath(targetPath),
      // Two writers that reach one file by different names (a symlink, "..") meet at one lock.
      m_lockPath(SaveTarget(targetPath).finalPath() + QStringLiteral(".lock"))
{
}

ConfigurationLock::~ConfigurationLock()
{
    if (isLocked())
        lockfile::release(m_lockPath, m_held);
}

bool ConfigurationLock::tryLock()
{
    m_busy = false;
    m_denied = false;
    if (isLocked())
        return true;
    // Nothing is made beside what no save may replace: not even a lock beside a device.
    const SaveTarget target(m_targetPath);
    m_systemError.clear();
    m_failure = FailureKind::None;
    if (!target.refusal().isEmpty()) {
        m_error = target.refusal();
        m_failure = target.refusalKind();
        return false;
    }
    const QString lockFile = QDir::toNativeSeparators(m_lockPath);
    QString reason;
    switch (lockfile::tryTake(m_lockPath, holderText(), &m_held, &reason)) {
    case lockfile::Attempt::Taken:
        m_error.clear();
        return true;
    case lockfile::Attempt::Failed:
        m_error = QStringLiteral("the lock %1 cannot be created: %2").arg(lockFile, reason);
        m_failure = failureOfSystemText(reason);
        m_systemError = reason;
        return false;
    case lockfile::Attempt::Denied:
        m_busy = true;
        m_denied = true;
        m_failure = FailureKind::NoRights;
        m_systemError = reason;
        m_error = QStringLiteral("the lock %1 cannot be taken: %2%3").arg(lockFile, reason, ownerDescription(m_lockPath));
        return false;
    case lockfile::Attempt::Busy:
        break;
    }
    m_busy = true;
    m_failure = FailureKind::BeingSaved;
    m_error = QStringLiteral("another program%1 is saving the file: its lock %2 is held")
            .arg(holderDescription(holder()), lockFile);
    return false;
}

std::optional<LockHolder> ConfigurationLock::holder() const
{
    LockHolder holder;
    if (!lockfile::holderOf(m_lockPath, &holder.program, &holder.pid))
        return std::nullopt;
    return holder;
}

bool ConfigurationLock::lock(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    while (!tryLock()) {
        if (!m_busy)
            return false;
        if (deadline.hasExpired()) {
            if (m_denied) {
                m_error += QStringLiteral(", and it was not removed within %1 s").arg(waitMs / kMsPerSecond);
                return false;
            }
            m_error = QStringLiteral("another program%1 is saving the file: its lock %2 was not released within %3 s")
                    .arg(holderDescription(holder()), QDir::toNativeSeparators(m_lockPath))
                    .arg(waitMs / kMsPerSecond);
            return false;
        }
        QThread::msleep(qMin<qint64>(kPollMs, qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

bool ConfigurationLock::stillHeld()
{
    if (!isLocked())
        return false;
    if (lockfile::stillHeld(m_lockPath, m_held))
        return true;
    m_error = QStringLiteral("the lock %1 was removed or replaced while this save held it, so another "
                             "program may be saving the file now")
            .arg(QDir::toNativeSeparators(m_lockPath));
    return false;
}

} // namespace orvanta
