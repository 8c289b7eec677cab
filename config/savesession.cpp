#include "savesession.h"

#include "savetarget.h"
#include "fieldvalue.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <new>

namespace orvanta {
namespace {

// How often a waiting writer looks again: the system has no lock that waits for a while only.
constexpr int kPollMs = 20;

const QString kOutOfMemory = QStringLiteral("out of memory while building or writing the file");

bool sameFile(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && SaveTarget(a).finalPath() == SaveTarget(b).finalPath();
}

} // namespace

LockWait waitUpTo(int waitMs)
{
    const auto deadline = std::make_shared<QDeadlineTimer>(waitMs);
    return [deadline](const std::optional<LockHolder> &) {
        if (deadline->hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(kPollMs, qMax<qint64>(1, deadline->remainingTime())));
        return true;
    };
}

SaveSession::SaveSession(const QString &targetPath, SaveOptions options) : m_options(std::move(options))
{
    m_result.targetPath = QFileInfo(targetPath).absoluteFilePath();
}

SaveSession::~SaveSession() = default;

bool SaveSession::failed(const QString &reason, FailureKind kind, const QString &systemError)
{
    m_result.saved = false;
    m_result.changed = false;
    m_result.errorString = reason;
    m_result.failure = kind;
    m_result.systemError = systemError;
    return false;
}

bool SaveSession::isLocked() const
{
    return m_lock && m_lock->isLocked();
}

bool SaveSession::lock(const LockWait &wait)
{
    if (isLocked())
        return true;
    try {
        // The lock refuses a target that no save may replace, before anything is made.
        m_lock.emplace(m_result.targetPath);
        bool locked = m_lock->tryLock();
        bool gaveUp = false;
        std::optional<LockHolder> holder;
        while (!locked && m_lock->isBusy()) {
            holder = m_lock->holder();
            if (!wait || !wait(holder)) {
                gaveUp = true;
                break;
            }
            locked = m_lock->tryLock();
        }
        const bool injected = m_options.faults && m_options.faults(SaveStep::Lock);
        if (injected || !locked) {
            QString reason = injected ? QStringLiteral("injected failure") : m_lock->errorString();
            FailureKind kind = injected ? FailureKind::Other : m_lock->failure();
            const QString systemError = injected ? QString() : m_lock->systemError();
            // A lock file this user may not open is told as such, with its owner.
            if (!injected && gaveUp && !m_lock->isDenied()) {
                kind = FailureKind::BeingSaved;
                m_result.lockBusy = true;
                m_result.lockHolder = holder;
                const QString who = holder ? QStringLiteral(" (%1, process %2)").arg(holder->program).arg(holder->pid)
                                           : QString();
                reason = QStringLiteral("another program%1 is saving the file: its lock %2 is still held")
                                 .arg(who, QDir::toNativeSeparators(m_lock->lockPath()));
            }
            m_lock.reset();
            return failed(reason, kind, systemError);
        }
    } catch (const std::bad_alloc &) {
        m_lock.reset();
        return failed(kOutOfMemory, FailureKind::OutOfMemory);
    }
    return true;
}

bool SaveSession::read(const QString &sourcePath, const SaveExpectation &expectation)
{
    m_result.sourcePath = QFileInfo(sourcePath).absoluteFilePath();
    try {
        QByteArray bytes;
        QString error;
        // A source that cannot be read carries nothing over; that is not a failure of the save,
        // unless the source is the file replaced: that would destroy what was not read (a file
        // too large for the memory left, one that cannot be read now).
        const bool readable = ConfigurationFile::readBytes(m_result.sourcePath, &bytes, &error);
        const ConfigurationFile source = readable ? ConfigurationFile::fromBytes(bytes) : ConfigurationFile::load(m_result.sourcePath);
        use(sourcePath, source, bytes);
        if (!source.isReadable()) {
            // The reader names the path first; the result tells it apart.
            const QString named = m_result.sourcePath + QStringLiteral(": ");
            const QString reason = source.errorString();
            m_result.sourceError = reason.startsWith(named) ? reason.mid(named.size()) : reason;
            m_result.sourceFailure = source.readFailure();
            m_result.sourceSystemError = source.readSystemError();
            if (QFileInfo::exists(sourcePath) && sameFile(sourcePath, m_result.targetPath)) {
                return failed(QStringLiteral("the file to be replaced cannot be read, so nothing of it would be kept: %1")
                                      .arg(source.errorString()),
                              source.readFailure(), source.readSystemError());
            }
        }
        m_result.sourceFingerprint = source.fingerprint();
        noteCutShort(source);
        if (expectation.sourceFingerprint && *expectation.sourceFingerprint != source.fingerprint()) {
            m_result.sourceChanged = true;
            return false;
        }
        if (source.isMalformed()) {
            m_result.sourceMalformed = true;
            m_result.sourceErrorPlace = source.errorPlace();
            m_result.sourceErrorStatus = source.errorStatus();
            m_result.sourceErrorReason = source.errorReason();
            // The parser's words are the reason; the caller tells the path and the place.
            return failed(QString::fromLatin1(m_result.sourceErrorReason));
        }
    } catch (const std::bad_alloc &) {
        m_source = ConfigurationFile();
        m_sourceBytes.clear();
        m_targetBytes.clear();
        return failed(kOutOfMemory, FailureKind::OutOfMemory);
    }
    return true;
}

void SaveSession::noteCutShort(const ConfigurationFile &source)
{
    m_result.sourceCutShort = source.isCutShort();
    m_result.sourceZeroBytePlace = m_result.sourceCutShort ? source.placeOf(source.zeroByteAt()) : TextPlace();
}

void SaveSession::use(const QString &sourcePath, const ConfigurationFile &source, const QByteArray &bytes)
{
    m_sourcePath = sourcePath.isEmpty() ? QString() : QFileInfo(sourcePath).absoluteFilePath();
    m_source = source;
    m_sourceBytes = bytes;
    m_writesBack.reset();
    for (std::optional<SectionRows> &rows : m_listed)
        rows.reset();
    m_result.sourceFingerprint = source.fingerprint();
    noteCutShort(source);
    // What the target holds, for the commit to compare with: the source's bytes where it is the
    // target and was read whole, else the target as it stands now, under the lock.
    if (sameFile(m_sourcePath, m_result.targetPath) && source.isReadable() && !bytes.isEmpty()) {
        m_targetBytes = bytes;
        m_targetKnown = true;
    } else {
        QString ignored;
        m_targetKnown = QFileInfo(m_result.targetPath).isFile()
                && ConfigurationFile::readBytes(m_result.targetPath, &m_targetBytes, &ignored);
        if (!m_targetKnown)
            m_targetBytes.clear();
    }
    m_targetFingerprint = m_targetKnown ? FileFingerprint::of(m_targetBytes) : FileFingerprint();
}

const SectionRows &SaveSession::listed(Section section) const
{
    std::optional<SectionRows> &rows = m_listed[size_t(section)];
    if (!rows)
        rows = m_source.listedFields(section);
    return *rows;
}

QVector<CheckFinding> SaveSession::losses(Section section) const
{
    const SectionRows &rows = listed(section);
    // The same comparison as sectionLosses() makes first, kept for the commit where the source
    // is the target.
    if (m_targetKnown && m_targetBytes.constData() == m_sourceBytes.constData() && !m_source.isUtf16()
        && firstDifferenceOfSave(section, rows, m_source, m_sourceBytes) < 0) {
        m_writesBack = section;
        return {};
    }
    return sectionLosses(m_sourceBytes, m_source, section, rows);
}

QString SaveSession::refusedRows(Section section, const SectionRows &rows)
{
    // A value the reader would not take back would make the whole file unreadable.
    const int values = sectionFormat(section).valuesPerField;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (int j = 0; j < values; ++j) {
            if (storedValueFault(rows.at(r).value(j)))
                return QStringLiteral("field %1 of the section holds a control character that no file can hold, "
                                      "so nothing was written").arg(r + 1);
        }
    }
    return QString();
}

QByteArray SaveSession::build(Section section, const SectionRows &rows, bool *tooLarge) const
{
    return buildConfiguration(section, rows, m_source, tooLarge);
}

const SaveResult &SaveSession::commit(Section section, const SectionRows &rows, const LossGate &mayLose)
{
    m_lossesRefused = false;
    const QString refused = refusedRows(section, rows);
    if (!refused.isEmpty()) {
        failed(refused);
        return m_result;
    }
    if (m_writesBack == section && rows == listed(section)) {
        m_result.saved = true; // the target holds this document already
        m_result.changed = false;
        m_result.errorString.clear();
        return m_result;
    }
    ListedCheck check;
    if (mayLose && !m_sourceBytes.isEmpty()) {
        check.listed = &listed(section);
        check.sourceBytes = m_sourceBytes;
        check.beforeCommit = [&](bool writesBack) {
            if (writesBack && !m_source.isUtf16())
                return QString();
            const QVector<CheckFinding> losses = sectionLossesOfChangedSave(m_source, section);
            if (losses.isEmpty() || mayLose(losses))
                return QString();
            m_lossesRefused = true;
            return QStringLiteral("the save would lose what check tells of the file");
        };
    }
    // A lock whose file was removed or replaced meanwhile lets the save write nothing.
    m_options.heldLock = m_lock ? &*m_lock : nullptr;
    const SaveResult written = writeConfiguration(m_result.targetPath, section, rows, m_source, m_options,
                                                  m_targetKnown ? &m_targetBytes : nullptr, check);
    m_result.saved = written.saved;
    m_result.changed = written.changed;
    m_result.errorString = written.errorString;
    m_result.failure = written.failure;
    m_result.systemError = written.systemError;
    return m_result;
}

} // namespace orvanta
