/*
 * Drives the replacement of one file through a fixed order of steps and leaves the system calls to
 * the per-system half of System. Text goes from write() into a file beside the target, which
 * commit() flushes, closes and puts in place. Before such a step ask() lets a test fault stand in
 * for the real call. Once a failure is recorded, open(), write() and commit() return false, so
 * another attempt needs a new object.
 */
#include "filereplacement.h"

#include "configurationlock.h"
#include "filereplacement_system.h"
#include "savetarget.h"

#include <QDir>

namespace orvanta {

FileReplacement::System::System(ConfigurationLock &heldLock, SaveFaults saveFaults)
    : lock(heldLock), faults(std::move(saveFaults))
{
}

SaveFault::Effect FileReplacement::System::ask(SaveStep step)
{
    lastFault = faults ? faults(step) : SaveFault();
    return lastFault.effect;
}

bool FileReplacement::System::fail(const QString &reason, FailureKind failureKind, const QString &systemWords)
{
    failed = true;
    error = reason;
    // A recorded failure never has the kind None, which failure() keeps for "nothing failed".
    kind = failureKind == FailureKind::None ? FailureKind::Other : failureKind;
    systemError = systemWords;
    return false;
}

bool FileReplacement::System::failWithSystemError(long code, const QString &what)
{
    const QString words = qt_error_string(int(code));
    return fail(what.isEmpty() ? words : what + QStringLiteral(": ") + words, failureOfSystemError(code), words);
}

bool FileReplacement::System::failAsInjected()
{
    if (lastFault.effect == SaveFault::Effect::SystemError)
        return failWithSystemError(lastFault.code);
    // Reached for Fail, and also for ShortWrite at a step that cannot be cut short, such as the
    // flush.
    return fail(QStringLiteral("injected failure"));
}

FileReplacement::FileReplacement(ConfigurationLock &lock, SaveFaults faults)
    : m_system(std::make_unique<System>(lock, std::move(faults)))
{
    // System keeps a reference to the lock, so the lock must outlive this object.
    m_system->finalPath = SaveTarget(lock.targetPath()).finalPath();
    m_system->newPath = newFilePath(m_system->finalPath);
}

FileReplacement::~FileReplacement()
{
    m_system->discard();
}

QString FileReplacement::newFilePath(const QString &finalPath)
{
    return finalPath + QStringLiteral(".orvanta-new");
}

bool FileReplacement::open()
{
    System &s = *m_system;
    // A second call repeats the first one's outcome, so write() and commit() never retry a refused
    // open().
    if (s.opened || s.failed)
        return !s.failed;
    s.opened = true;
    if (!s.lock.isLocked())
        return s.fail(QStringLiteral("the save does not hold the lock %1").arg(QDir::toNativeSeparators(s.lock.lockPath())),
                      FailureKind::BeingSaved);
    // Checked again now that the lock is held: the file that is there now is the one replaced.
    const SaveTarget target(s.finalPath);
    if (!target.refusal().isEmpty())
        return s.fail(target.refusal(), target.refusalKind());
    s.targetExists = target.exists();
    if (s.ask(SaveStep::Create) != SaveFault::Effect::None)
        return s.failAsInjected();
    if (!s.openFolder() || !s.openNewFile()) {
        // openNewFile() can fail after it has made the file, for example when an access list
        // cannot be given, so this failure needs a cleanup.
        s.discard();
        return false;
    }
    return true;
}

bool FileReplacement::write(QByteArrayView piece)
{
    System &s = *m_system;
    if (!s.opened && !open())
        return false;
    if (s.failed)
        return false;
    if (s.replaced)
        return s.fail(QStringLiteral("the file was replaced already"));
    qint64 done = 0;
    while (done < piece.size()) {
        // Asked again for each system call, since one piece may take several: 10 bytes with the
        // first call cut short go out as at most 5, then the rest.
        const SaveFault::Effect effect = s.ask(SaveStep::Write);
        const bool cutShort = effect == SaveFault::Effect::ShortWrite;
        if (effect != SaveFault::Effect::None && !cutShort) {
            s.failAsInjected();
            s.discard();
            return false;
        }
        qint64 written = 0;
        if (!s.writeSome(piece.data() + done, piece.size() - done, &written, cutShort)) {
            s.discard();
            return false;
        }
        done += written;
    }
    return true;
}

bool FileReplacement::commit()
{
    System &s = *m_system;
    // With no write() before it, commit() puts an empty file in the target's place.
    if (!s.opened && !open())
        return false;
    if (s.failed)
        return false;
    // Repeating a finished commit does nothing; after a failed folder sync the check above has
    // already returned false.
    if (s.replaced)
        return true;
    // Each step runs only if the one before it succeeded, so the first failure is the reason given.
    const auto step = [&s](SaveStep saveStep, bool (System::*run)()) {
        return s.ask(saveStep) == SaveFault::Effect::None ? (s.*run)() : s.failAsInjected();
    };
    // The text must reach the disk before the name points to it, or a power loss could leave a
    // partial file there.
    bool ready = step(SaveStep::Flush, &System::flush) && step(SaveStep::Close, &System::close);
    // If the lock's file was removed or replaced since it was taken, another writer may hold the
    // lock now, so this one must not replace the file.
    if (ready && !s.lock.stillHeld())
        ready = s.fail(s.lock.errorString(), FailureKind::BeingSaved);
    if (ready && !step(SaveStep::Commit, &System::putInPlace)) {
        // s.kind and s.error still describe the failed step here; fail() overwrites them below, so
        // they are read first.
        const FailureKind kind = SaveTarget(s.finalPath).replaceFailure(s.kind);
        // Windows reports a file that another program holds open as a lack of rights; the message
        // says what really happened.
        const QString why = kind == FailureKind::HeldOpen && s.kind != FailureKind::HeldOpen
                ? QStringLiteral("another program holds the file open and lets no one replace it (%1)").arg(s.error)
                : s.error;
        ready = s.fail(why, kind, s.systemError);
    }
    if (!ready) {
        s.discard();
        return false;
    }
    // Set before the sync, so isReplaced() is true even if that fails. The sync comes before
    // discard(), which closes the folder it needs.
    s.replaced = true;
    const bool synced = step(SaveStep::SyncFolder, &System::syncFolder);
    s.discard();
    if (!synced) {
        return s.fail(QStringLiteral("the new file stands in the old one's place, but its folder cannot be written "
                                     "to the disk (%1), so the replacement may not survive a power loss")
                              .arg(s.error),
                      s.kind, s.systemError);
    }
    return true;
}

QString FileReplacement::targetPath() const
{
    return m_system->finalPath;
}

bool FileReplacement::isReplaced() const
{
    return m_system->replaced;
}

QString FileReplacement::errorString() const
{
    return m_system->error;
}

FailureKind FileReplacement::failure() const
{
    return m_system->failed ? m_system->kind : FailureKind::None;
}

QString FileReplacement::systemError() const
{
    return m_system->systemError;
}

} // namespace orvanta
