#include "sectiondocument.h"

#include "configurationcheck.h"
#include "filemessages.h"
#include "filesystem.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QFileInfo>
#include <QUndoStack>

#include <algorithm>
#include <new>

namespace orvanta {

SectionDocument::SectionDocument(Section section, QObject *parent)
    : QObject(parent),
      m_section(section),
      m_model(new SectionRowModel(sectionWindow(section).columnTitles(), this)),
      m_undoStack(new QUndoStack(this))
{
}

// Model and stack are children of this object and are deleted only after this body, in ~QObject,
// so the model is still alive here.
SectionDocument::~SectionDocument()
{
    // The steps refer to the model; they go first.
    m_undoStack->clear();
}

const SectionRows &SectionDocument::rows() const
{
    return m_model->rows();
}

bool SectionDocument::isModified() const
{
    return !m_undoStack->isClean();
}

SectionOpening SectionDocument::load(const QString &path)
{
    m_filePath = path;
    m_absolutePath = QFileInfo(path).absoluteFilePath();
    m_loaded = true;
    m_undoStack->clear();
    m_model->setFields({});
    m_readBytes.clear();
    m_fingerprint = FileFingerprint();
    SectionOpening opening;
    QByteArray bytes;
    QString unreadable;
    FailureKind failure = FailureKind::None;
    if (!ConfigurationFile::readBytes(m_absolutePath, &bytes, &unreadable, &failure)) {
        opening.error = notAFileMessage(m_absolutePath);
        opening.opened = opening.error.isEmpty();
        opening.newFile = opening.opened && failure == FailureKind::NoSuchFile
                && pathKindOf(m_absolutePath) == PathKind::Missing;
        return opening;
    }
    // A file that fitted into memory may still leave too little for its rows: nothing is listed,
    // so nothing can be saved over what was not read.
    try {
        const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
        m_fingerprint = file.fingerprint();
        if (file.isMalformed()) {
            opening.error = malformedMessage(m_absolutePath, file.errorPlace(), file.errorStatus());
            return opening;
        }
        SectionRows listed = file.listedFields(m_section);
        const QVector<CheckFinding> losses = sectionLosses(bytes, file, m_section, listed);
        // A zero byte with text behind it is told once, among what a save loses, at the same place.
        const bool toldAsLoss = std::any_of(losses.cbegin(), losses.cend(), [](const CheckFinding &loss) {
            return loss.kind == CheckFinding::Kind::TextBehindZero;
        });
        if (file.isCutShort() && !toldAsLoss)
            opening.cutShort = cutShortText(file);
        opening.losses = lossMessage(losses, file);
        m_model->setFields(std::move(listed));
        m_readBytes = bytes;
    } catch (const std::bad_alloc &) {
        m_model->setFields({});
        m_readBytes.clear();
        opening.error = outOfMemoryMessage(m_absolutePath);
        opening.cutShort.clear();
        opening.losses.clear();
        return opening;
    }
    opening.opened = true;
    return opening;
}

bool SectionDocument::isFileRead(const QString &path) const
{
    // Compares canonical paths, without case where the file system has none.
    const QFileInfo read(m_absolutePath);
    const QFileInfo other(path);
    // Two missing files do not count as the same one: both must exist before they are compared.
    return read.exists() && other.exists() && read == other;
}

SaveResult SectionDocument::save(const QString &target, const LockWait &wait, OtherSections others)
{
    SaveSession session(target, m_saveOptions);
    try {
        // Source and target are handled only under the lock. If lock() or read() returns false,
        // commit() is skipped and the session's result tells the caller why.
        if (session.lock(wait)) {
            bool read = true;
            if (others == OtherSections::AsRead)
                session.use(m_absolutePath, ConfigurationFile::fromBytes(m_readBytes), m_readBytes);
            else
                read = session.read(m_absolutePath, SaveExpectation{m_fingerprint});
            if (read)
                session.commit(m_section, rows());
        }
    } catch (const std::bad_alloc &) {
        // Fingerprint, bytes and history stay untouched on this path, so the rows still count as
        // unsaved and the save can be tried again.
        SaveResult outOfMemory = session.result();
        outOfMemory.saved = false;
        outOfMemory.errorString = QStringLiteral("out of memory while building or writing the file");
        return outOfMemory;
    }
    const SaveResult &result = session.result();
    if (result.saved) {
        // The other sections as this save carried them over are those a later one keeps.
        m_fingerprint = result.sourceFingerprint;
        m_readBytes = session.sourceBytes();
        // Marks the rows just written as the clean state; undoing past this point makes the
        // document modified again.
        m_undoStack->setClean();
    }
    return result;
}

} // namespace orvanta
