#pragma once

#include "configurationfile.h"
#include "fieldrow.h"
#include "sections.h"

#include <QObject>
#include <QString>

#include <optional>

class QUndoStack;

namespace orvanta {

class SectionRowModel;

// One section being edited: its rows, the history of the steps that changed them, and the file
// they were read from with what it held then. The editor window only views it. "Unsaved
// changes" are the history's distance from its clean state, so undoing back to the rows as read
// or saved leaves none.
class SectionDocument : public QObject
{
    Q_OBJECT

public:
    explicit SectionDocument(Section section, QObject *parent = nullptr);
    ~SectionDocument() override;

    Section section() const { return m_section; }
    SectionRowModel *model() const { return m_model; }
    QUndoStack *undoStack() const { return m_undoStack; }
    const SectionRows &rows() const;
    bool isModified() const;

    // Reads the file; false when it is there but not well-formed XML (nothing is then listed).
    // The file stays held until takeFile() hands it to whoever lists it.
    bool load(const QString &path);
    bool isLoaded() const { return m_loaded; }
    std::optional<ConfigurationFile> takeFile();
    // The rows as read; the history starts clean with them.
    void setReadRows(SectionRows rows);

    // The file as named, and as an absolute path resolved when it was read.
    QString filePath() const { return m_filePath; }
    QString absoluteFilePath() const { return m_absolutePath; }
    // What the file held when it was read, or when the user last chose to save over its changes.
    FileFingerprint fingerprint() const { return m_fingerprint; }
    void setFingerprint(const FileFingerprint &fingerprint) { m_fingerprint = fingerprint; }
    // Whether `path` names the file that was read (an existing file, followed through links).
    bool isFileRead(const QString &path) const;

    // After a save: the rows on disk are the rows held.
    void markSaved();

private:
    Section m_section;
    SectionRowModel *m_model;
    QUndoStack *m_undoStack;
    QString m_filePath;
    QString m_absolutePath;
    FileFingerprint m_fingerprint;
    std::optional<ConfigurationFile> m_file; // from load() until the rows are listed
    bool m_loaded = false;
};

} // namespace orvanta
