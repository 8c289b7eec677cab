#include "configurationlock.h"

#include "savetarget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>

namespace orvanta {
namespace {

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

// What stands at the lock's name in place of a lock file, and what to do about it.
QString obstacleText(lockfile::Obstacle obstacle)
{
    switch (obstacle) {
    case lockfile::Obstacle::SymbolicLink:
        return QStringLiteral("a symbolic link stands at its name, and no lock is taken through a link: remove the link");
    case lockfile::Obstacle::Folder:
        return QStringLiteral("a folder stands at its name: remove or rename the folder");
    case lockfile::Obstacle::Fifo:
        return QStringLiteral("a FIFO stands at its name: remove the FIFO");
    case lockfile::Obstacle::Socket:
        return QStringLiteral("a socket stands at its name: remove the socket");
    case lockfile::Obstacle::Device:
        return QStringLiteral("a device stands at its name: remove it");
    case lockfile::Obstacle::Other:
        break;
    }
    return QStringLiteral("something that is not a regular file stands at its name: remove it");
}

} // namespace

LockWait waitUpTo(int waitMs)
{
    const auto deadline = std::make_shared<QDeadlineTimer>(waitMs);
    return [deadline](const ConfigurationLock &) {
        if (deadline->hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(ConfigurationLock::kPollMs, qMax<qint64>(1, deadline->remainingTime())));
        return true;
    };
}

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
        // Looked at without the lock, the target may be another writer's replacement half done
        // (under Wine a file there was seen read-only for a moment): while someone holds the
        // lock, that is a busy lock, and the target is looked at again once it is let go.
        if (holder()) {
            noteBusy(lockfile::Attempt::Busy, 0);
            return false;
        }
        m_error = target.refusal();
        m_failure = target.refusalKind();
        return false;
    }
    const QString lockFile = QDir::toNativeSeparators(m_lockPath);
    lockfile::Refusal refusal;
    const lockfile::Attempt attempt = lockfile::tryTake(m_lockPath, holderText(), &m_held, &refusal);
    switch (attempt) {
    case lockfile::Attempt::Taken:
        m_error.clear();
        return true;
    case lockfile::Attempt::Failed:
        m_systemError = qt_error_string(int(refusal.error));
        m_failure = failureOfSystemError(refusal.error);
        m_error = QStringLiteral("the lock %1 cannot be created: %2").arg(lockFile, m_systemError);
        return false;
    case lockfile::Attempt::InTheWay:
        m_failure = FailureKind::LockInTheWay;
        m_error = QStringLiteral("the lock %1 cannot be taken: %2").arg(lockFile, obstacleText(refusal.obstacle));
        return false;
    case lockfile::Attempt::Denied:
    case lockfile::Attempt::Busy:
    case lockfile::Attempt::FolderBusy:
        break;
    }
    noteBusy(attempt, refusal.error);
    return false;
}

void ConfigurationLock::noteBusy(lockfile::Attempt attempt, long systemError)
{
    m_busy = true;
    const QString lockFile = QDir::toNativeSeparators(m_lockPath);
    if (attempt == lockfile::Attempt::Denied) {
        m_denied = true;
        m_failure = FailureKind::NoRights;
        m_systemError = qt_error_string(int(systemError));
        m_error = QStringLiteral("the lock %1 cannot be taken: %2%3").arg(lockFile, m_systemError, ownerDescription(m_lockPath));
        return;
    }
    m_failure = FailureKind::BeingSaved;
    const QString who = holderDescription(holder());
    if (attempt == lockfile::Attempt::FolderBusy) {
        m_error = QStringLiteral("another program%1 is saving the file: it holds the lock on the folder %2")
                          .arg(who, QDir::toNativeSeparators(QFileInfo(m_lockPath).absolutePath()));
    } else {
        m_error = QStringLiteral("another program%1 is saving the file: its lock %2 is still held").arg(who, lockFile);
    }
}

std::optional<LockHolder> ConfigurationLock::holder() const
{
    LockHolder holder;
    if (!lockfile::holderOf(m_lockPath, &holder.program, &holder.pid))
        return std::nullopt;
    return holder;
}

bool ConfigurationLock::lock(const LockWait &wait)
{
    while (!tryLock()) {
        if (!m_busy || !wait || !wait(*this))
            return false;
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
