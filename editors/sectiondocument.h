#pragma once

#include "configurationfile.h"
#include "configurationsave.h"
#include "private/savefaults.h"
#include "savesession.h"
#include "fieldrow.h"
#include "sections.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QUndoStack;

namespace orvanta {

class SectionRowModel;

// What opening a file found that the user is to be told, in the order it is told.
struct SectionOpening
{
    // False when the file is there but cannot be listed (not well-formed XML, or its rows do not
    // fit into memory): nothing is listed, the editor is not to show, and `error` says where and why.
    bool opened = false;
    QString error;
    // Nothing stood at the path: the section starts empty, and a save makes the file.
    bool newFile = false;
    // What "Error file" says where a zero byte cut the text short; empty where none did.
    QString cutShort;
    // What a save of the section would lose of the file, in Russian; empty when it loses nothing.
    QString losses;
};

// One section being edited: its rows, the history of the steps that changed them, and the file
// they were read from with what it held then. It loads and saves itself; the editor window only
// views it, asks and tells. "Unsaved changes" are the history's distance from its clean state, so
// undoing back to the rows as read or saved leaves none.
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

    // Reads the file and lists its section; the history starts clean with the rows as read. A file
    // that is not there (newFile) or cannot be read lists nothing and tells nothing; a folder or
    // anything else that is not a file, or a file in a folder that is not there, is not opened.
    SectionOpening load(const QString &path);
    bool isLoaded() const { return m_loaded; }

    // The file as named, and as an absolute path resolved when it was read.
    QString filePath() const { return m_filePath; }
    QString absoluteFilePath() const { return m_absolutePath; }
    // What the file held when it was read, or when the user last chose to save over its changes.
    FileFingerprint fingerprint() const { return m_fingerprint; }
    // The user chose to save over the file as it is now, `now`: the next save expects that.
    void expectSource(const FileFingerprint &now) { m_fingerprint = now; }
    // Whether `path` names the file that was read (an existing file, followed through links).
    bool isFileRead(const QString &path) const;

    // How saves run: tests make them fail here.
    void setSaveOptions(const SaveOptions &options) { m_saveOptions = options; }
    // Where a save takes the two other sections from.
    enum class OtherSections {
        FromFile, // the file read, which must still hold what fingerprint() says
        AsRead,   // as they were read when the file was opened, whatever it holds now
    };
    // Writes the whole file into `target`: this section from the rows held, the other two as
    // `others` says. With FromFile, a file that no longer holds what was read stops the save
    // (sourceChanged, sourceError where it cannot be read now), and nothing is written. While
    // another writer holds the lock, `wait` is called between tries. Once saved, the rows held
    // are the rows on disk.
    SaveResult save(const QString &target, const LockWait &wait, OtherSections others = OtherSections::FromFile);

private:
    Section m_section;
    SectionRowModel *m_model;
    QUndoStack *m_undoStack;
    QString m_filePath;
    QString m_absolutePath;
    FileFingerprint m_fingerprint;
    QByteArray m_readBytes; // the file as it was read, for the other sections
    SaveOptions m_saveOptions;
    bool m_loaded = false;
};

} // namespace orvanta
