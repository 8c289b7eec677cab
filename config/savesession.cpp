#include "savesession.h"

#include "filereplacement.h"
#include "private/savefaults.h"
#include "savetarget.h"
#include "fieldvalue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <new>

namespace orvanta {
namespace {

const QString kOutOfMemory = QStringLiteral("out of memory while building or writing the file");

// Where the text parts from what the target holds, a new file is made with what they had in
// common so far and the rest: a text that the target holds to the last byte touches nothing.
class ChangedFile
{
public:
    // Small enough to stay in the cache between two reads, large enough that they cost little.
    static constexpr qint64 kPieceSize = 64 * 1024;

    // `held`: what the target holds, read under the lock; none: the target is read alongside.
    ChangedFile(FileReplacement &replacement, bool targetExists, const QByteArray *held)
        : m_replacement(replacement), m_held(held), m_heldFile(replacement.targetPath())
    {
        m_comparing = targetExists && (held || m_heldFile.open(QIODevice::ReadOnly));
        m_heldSize = held ? held->size() : m_comparing ? m_heldFile.size() : 0;
    }

    // The drain of the text.
    bool take(QByteArrayView piece)
    {
        if (m_comparing) {
            if (heldGoesOnWith(piece)) {
                m_same += piece.size();
                return true;
            }
            m_comparing = false;
        }
        return start() && m_replacement.write(piece);
    }

    // Whole, the text is what the target holds: nothing to replace.
    bool isUnchanged() const { return m_comparing && m_same == m_heldSize; }

    // Makes the new file where no piece has yet (a text shorter than the target's), then
    // replaces the target.
    bool commit()
    {
        if (!start())
            return false;
        m_heldFile.close(); // Windows replaces no file that is open
        return m_replacement.commit();
    }

    // Why the text could not be taken, where the reason is not the replacement's.
    QString error() const { return m_error; }

private:
    bool heldGoesOnWith(QByteArrayView piece)
    {
        if (m_same + piece.size() > m_heldSize)
            return false;
        if (m_held)
            return std::memcmp(m_held->constData() + m_same, piece.data(), size_t(piece.size())) == 0;
        return m_heldFile.read(piece.size()) == piece;
    }

    // The new file, with the bytes the text and the target had in common.
    bool start()
    {
        if (m_started)
            return true;
        m_started = true;
        if (!m_replacement.open())
            return false;
        if (m_held)
            return m_replacement.write(QByteArrayView(*m_held).first(m_same));
        if (m_same > 0 && !m_heldFile.seek(0))
            return fail(QStringLiteral("the file cannot be read again: %1").arg(m_heldFile.errorString()));
        for (qint64 copied = 0; copied < m_same;) {
            const QByteArray piece = m_heldFile.read(qMin(m_same - copied, kPieceSize));
            if (piece.isEmpty())
                return fail(QStringLiteral("the file changed while it was read: %1").arg(m_heldFile.errorString()));
            if (!m_replacement.write(piece))
                return false;
            copied += piece.size();
        }
        return true;
    }

    bool fail(const QString &reason)
    {
        m_error = reason;
        return false;
    }

    FileReplacement &m_replacement;
    const QByteArray *m_held;
    QFile m_heldFile;
    bool m_comparing = false;
    bool m_started = false;
    qint64 m_heldSize = 0;
    qint64 m_same = 0;
    QString m_error;
};

} // namespace

SaveSession::SaveSession(const QString &targetPath) : SaveSession(targetPath, SaveOptions())
{
}

SaveSession::SaveSession(const QString &targetPath, const SaveOptions &options)
    : m_options(std::make_unique<const SaveOptions>(options))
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
        const bool locked = m_lock->lock(wait);
        const bool injected = m_options->faults && m_options->faults(SaveStep::Lock).effect != SaveFault::Effect::None;
        if (injected || !locked) {
            if (injected) {
                failed(QStringLiteral("injected failure"));
            } else {
                failed(m_lock->errorString(), m_lock->failure(), m_lock->systemError());
                // Given up while another writer held it; a lock file this user may not open is
                // told as such, with its owner.
                if (m_lock->isBusy() && !m_lock->isDenied()) {
                    m_result.lockBusy = true;
                    m_result.lockHolder = m_lock->holder();
                }
            }
            m_lock.reset();
            return false;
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
    // A text that is the very bytes the source was read from has their fingerprint already: a
    // second hash of a large file costs as much as reading it.
    const bool sourceText = m_targetKnown && m_targetBytes.constData() == source.text().constData()
            && m_targetBytes.size() == source.text().size();
    m_targetFingerprint = sourceText ? source.fingerprint()
            : m_targetKnown ? FileFingerprint::of(m_targetBytes) : FileFingerprint();
}

const SectionRows &SaveSession::listed(Section section) const
{
    std::optional<SectionRows> &rows = m_listed[size_t(section)];
    if (!rows)
        rows = m_source.listedFields(section);
    return *rows;
}

bool SaveSession::sourceProven() const
{
    return m_source.isScanned() && !m_sourceBytes.isEmpty() && m_sourceBytes.size() == m_source.text().size()
            && m_sourceBytes.constData() == m_source.text().constData();
}

QVector<CheckFinding> SaveSession::losses(Section section) const
{
    // The scan's proof: a source it took whole is what a save of its listed fields writes.
    if (sourceProven()) {
        if (m_targetKnown && m_targetBytes.constData() == m_sourceBytes.constData())
            m_writesBack = section;
        return {};
    }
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

QString SaveSession::refusedRows(const SavedSections &sections)
{
    // A value the reader would not take back would make the whole file unreadable.
    const bool several = qPopulationCount(sections.sectionBits()) > 1;
    for (const SectionFormat &format : kSectionFormats) {
        const SectionRows *rows = sections.rows(format.section);
        for (qsizetype r = 0; rows && r < rows->size(); ++r) {
            for (int j = 0; j < format.valuesPerField; ++j) {
                if (!storedValueFault(rows->at(r).value(j)))
                    continue;
                const QString section = several ? QStringLiteral("%1 section").arg(QLatin1String(format.element))
                                                : QStringLiteral("section");
                return QStringLiteral("field %1 of the %2 holds a control character that no file can hold, "
                                      "so nothing was written").arg(r + 1).arg(section);
            }
        }
    }
    return QString();
}

QByteArray SaveSession::build(Section section, const SectionRows &rows, bool *tooLarge) const
{
    return buildConfiguration(section, rows, m_source, tooLarge);
}

QVector<CheckFinding> SaveSession::losses(const SavedSections &sections) const
{
    if (sourceProven())
        return {};
    SavedSections listedRows;
    for (const SectionFormat &format : kSectionFormats) {
        if (sections.rows(format.section))
            listedRows.set(format.section, listed(format.section));
    }
    const unsigned bits = listedRows.sectionBits();
    if (bits == 0)
        return {};
    if (qPopulationCount(bits) == 1)
        return losses(Section(qCountTrailingZeroBits(bits)));
    // A save that writes the file back as it stands loses nothing.
    if (!m_source.isUtf16() && !m_source.isUtf8() && firstDifferenceOfSave(listedRows, m_source, m_sourceBytes) < 0)
        return {};
    return lossesOfChangedSave(m_source, bits);
}

QByteArray SaveSession::build(const SavedSections &sections, bool *tooLarge) const
{
    return buildConfiguration(sections, m_source, tooLarge);
}

const SaveResult &SaveSession::commit(Section section, const SectionRows &rows, const LossGate &mayLose)
{
    return commit(SavedSections(section, rows), mayLose);
}

const SaveResult &SaveSession::commit(const SavedSections &sections, const LossGate &mayLose)
{
    m_lossesRefused = false;
    const uint saved = qPopulationCount(sections.sectionBits());
    const QString refused = refusedRows(sections);
    if (!refused.isEmpty()) {
        failed(refused);
        return m_result;
    }
    const SectionRows *only = saved == 1 ? sections.rows(Section(qCountTrailingZeroBits(sections.sectionBits()))) : nullptr;
    if (only && m_writesBack && sections.rows(*m_writesBack) && *only == listed(*m_writesBack)) {
        m_result.saved = true; // the target holds this document already
        m_result.changed = false;
        m_result.mayNotSurvivePowerLoss = false;
        m_result.errorString.clear();
        return m_result;
    }
    // With a gate, a save of the listed fields of the same sections is compared with the source
    // in the same build: where it gives the source back, the source has nothing a save loses.
    std::optional<SavedSections> listedRows;
    // A source the scan took whole loses nothing, with no second build to tell it.
    if (mayLose && !m_sourceBytes.isEmpty() && !sourceProven()) {
        listedRows.emplace();
        for (const SectionFormat &format : kSectionFormats) {
            if (sections.rows(format.section))
                listedRows->set(format.section, listed(format.section));
        }
    }
    WrittenDocument written;
    const TextWriter write = [&](const TextDrain &drain) {
        written = writeConfiguration(drain, sections, m_source, listedRows ? &*listedRows : nullptr, m_sourceBytes);
        return written.written;
    };
    const std::function<QString()> beforeCommit = [&]() -> QString {
        if (written.listedDifference < 0 && !m_source.isUtf16())
            return QString();
        const QVector<CheckFinding> losses = lossesOfChangedSave(m_source, sections.sectionBits());
        if (losses.isEmpty() || mayLose(losses))
            return QString();
        m_lossesRefused = true;
        return QStringLiteral("the save would lose what check tells of the file");
    };
    replaceTarget(write, listedRows ? beforeCommit : std::function<QString()>());
    if (written.tooLarge) {
        failed(QStringLiteral("the text would be longer than the %1 bytes of a file that can be read back")
                       .arg(ConfigurationFile::kMaxSize));
    }
    return m_result;
}

const SaveResult &SaveSession::commitText(const TextWriter &write)
{
    m_lossesRefused = false;
    replaceTarget(write);
    return m_result;
}

bool SaveSession::wouldChange(const SavedSections &sections) const
{
    return !m_targetKnown || build(sections) != m_targetBytes;
}

void SaveSession::replaceTarget(const TextWriter &write, const std::function<QString()> &beforeCommit)
{
    m_result.saved = false;
    m_result.changed = false;
    m_result.mayNotSurvivePowerLoss = false;
    if (!isLocked()) {
        failed(QStringLiteral("the save does not hold the file's lock, so nothing was written"), FailureKind::BeingSaved);
        return;
    }
    std::optional<FileReplacement> replacement;
    try {
        replacement.emplace(*m_lock, m_options->faults);
        const SaveTarget target(m_result.targetPath);
        if (!target.refusal().isEmpty()) {
            failed(target.refusal(), target.refusalKind());
            return;
        }
        ChangedFile file(*replacement, target.exists(), m_targetKnown ? &m_targetBytes : nullptr);
        const auto failedAs = [&](const QString &fallback) {
            const QString reason = !file.error().isEmpty() ? file.error()
                    : !replacement->errorString().isEmpty() ? replacement->errorString() : fallback;
            failed(reason, replacement->failure() == FailureKind::None ? FailureKind::Other : replacement->failure(),
                   file.error().isEmpty() ? replacement->systemError() : QString());
        };
        if (!write([&file](QByteArrayView piece) { return file.take(piece); })) {
            failedAs(QStringLiteral("the text cannot be made"));
            return;
        }
        if (file.isUnchanged()) {
            m_result.saved = true; // the target holds the text already: nothing to replace
            m_result.errorString.clear();
            return;
        }
        if (beforeCommit) {
            const QString refusal = beforeCommit();
            if (!refusal.isEmpty()) {
                failed(refusal);
                return;
            }
        }
        if (!file.commit() && !replacement->isReplaced()) {
            failedAs(QStringLiteral("the new file cannot take the old one's place"));
            return;
        }
        m_result.saved = true;
        m_result.changed = true;
        m_result.mayNotSurvivePowerLoss = !replacement->errorString().isEmpty();
        m_result.errorString = replacement->errorString();
        m_result.failure = replacement->failure();
        m_result.systemError = replacement->systemError();
    } catch (const std::bad_alloc &) {
        // Before the new file took the old one's place, it goes with the unwinding and the old
        // one keeps its bytes; after, it stands, and only its folder's sync is in doubt.
        const bool replaced = replacement && replacement->isReplaced();
        failed(kOutOfMemory, FailureKind::OutOfMemory);
        m_result.saved = m_result.changed = m_result.mayNotSurvivePowerLoss = replaced;
    }
}

} // namespace orvanta
