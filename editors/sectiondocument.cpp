#include "sectiondocument.h"

#include "filemessages.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QFileInfo>
#include <QUndoStack>

#include <new>

namespace orvanta {

SectionDocument::SectionDocument(Section section, QObject *parent)
    : QObject(parent),
      m_section(section),
      m_model(new SectionRowModel(sectionWindow(section).columnTitles(), this)),
      m_undoStack(new QUndoStack(this))
{
}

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
    SectionOpening opening;
    // A file that fitted into memory may still leave too little for its rows: nothing is listed,
    // so nothing can be saved over what was not read.
    try {
        const ConfigurationFile file = ConfigurationFile::load(path);
        m_fingerprint = file.fingerprint();
        if (file.isMalformed()) {
            opening.error = malformedMessage(m_absolutePath, file.errorPlace(), file.errorStatus());
            return opening;
        }
        if (file.isReadable()) {
            SectionContent content = file.section(m_section);
            opening.cutShort = file.isCutShort();
            opening.losses = lossMessage(file, content);
            m_model->setFields(ConfigurationFile::listedFields(std::move(content)));
        }
    } catch (const std::bad_alloc &) {
        m_model->setFields({});
        opening.error = outOfMemoryMessage(m_absolutePath);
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
    return read.exists() && other.exists() && read == other;
}

SaveResult SectionDocument::save(const QString &target)
{
    const SaveResult result = saveConfiguration(m_section, rows(), m_absolutePath, target,
                                                SaveExpectation{m_fingerprint}, m_saveOptions);
    if (result.saved) {
        m_fingerprint = result.sourceFingerprint;
        m_undoStack->setClean();
    }
    return result;
}

} // namespace orvanta
