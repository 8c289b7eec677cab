#include "sectiondocument.h"

#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QFileInfo>
#include <QUndoStack>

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

bool SectionDocument::load(const QString &path)
{
    m_filePath = path;
    m_absolutePath = QFileInfo(path).absoluteFilePath();
    m_file = ConfigurationFile::load(path);
    m_fingerprint = m_file->fingerprint();
    m_loaded = true;
    return !m_file->isMalformed();
}

std::optional<ConfigurationFile> SectionDocument::takeFile()
{
    std::optional<ConfigurationFile> file = std::move(m_file);
    m_file.reset();
    return file;
}

void SectionDocument::setReadRows(SectionRows rows)
{
    m_undoStack->clear();
    m_model->setFields(std::move(rows));
}

bool SectionDocument::isFileRead(const QString &path) const
{
    // Compares canonical paths, without case where the file system has none.
    const QFileInfo read(m_absolutePath);
    const QFileInfo other(path);
    return read.exists() && other.exists() && read == other;
}

void SectionDocument::markSaved()
{
    m_undoStack->setClean();
}

} // namespace orvanta
