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

// "process id\napplication\n", for the message of a writer that waits.
QByteArray holderText()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
            + QCoreApplication::applicationName().toUtf8() + '\n';
}

std::optional<LockHolder> holderIn(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    bool isNumber = false;
    const qint64 pid = lines.value(0).toLongLong(&isNumber);
    if (!isNumber || lines.size() < 2)
        return std::nullopt;
    return LockHolder{QString::fromUtf8(lines.at(1)), pid};
}

// " (orvanta-cli, process 123)", or nothing where the lock file tells no holder.
QString holderDescription(const std::optional<LockHolder> &holder)
{
    if (!holder)
        return {};
    return QStringLiteral(" (%1, process %2)").arg(holder->program).arg(holder->pid);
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
        lockfile::release(m_lockPath, m_handle);
}

bool ConfigurationLock::tryLock()
{
    m_busy = false;
    if (isLocked())
        return true;
    // Nothing is made beside what no save may replace: not even a lock beside a device.
    const SaveTarget target(m_targetPath);
    if (!target.refusal().isEmpty()) {
        m_error = target.refusal();
        return false;
    }
    QString reason;
    switch (lockfile::tryTake(m_lockPath, holderText(), &m_handle, &reason)) {
    case lockfile::Attempt::Taken:
        m_error.clear();
        return true;
    case lockfile::Attempt::Failed:
        m_error = QStringLiteral("the lock %1 cannot be created: %2").arg(QDir::toNativeSeparators(m_lockPath), reason);
        return false;
    case lockfile::Attempt::Busy:
        break;
    }
    m_busy = true;
    m_error = QStringLiteral("another program%1 is saving the file: its lock %2 is held")
            .arg(holderDescription(holder()), QDir::toNativeSeparators(m_lockPath));
    return false;
}

std::optional<LockHolder> ConfigurationLock::holder() const
{
    return holderIn(lockfile::holderOf(m_lockPath));
}

bool ConfigurationLock::lock(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    while (!tryLock()) {
        if (!m_busy)
            return false;
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("another program%1 is saving the file: its lock %2 was not released within %3 s")
                    .arg(holderDescription(holder()), QDir::toNativeSeparators(m_lockPath))
                    .arg(waitMs / kMsPerSecond);
            return false;
        }
        QThread::msleep(qMin<qint64>(kPollMs, qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

} // namespace orvanta
