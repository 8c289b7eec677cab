#pragma once

#include "configurationsave.h"
#include "private/savefaults.h"
#include "sectiondocument.h"
#include "sections.h"
#include "templatedialog.h"

#include <QString>

#include <memory>

namespace orvanta {

struct FieldRow;
class MoveFieldsCommand;
class ReportView;
class WaitingBox;
struct SectionWindow;

// The window in which the fields of one section are listed, added, changed, moved, deleted and
// saved, with a history of those steps to undo and redo. It views a SectionDocument of its own,
// which ends with it. The main window sets the file path before the modal run and reads saved()
// after it. A close with unsaved changes asks first.
class SectionEditor : public TemplateDialog
{
    Q_OBJECT

public:
    SectionEditor(Section section, QWidget *parent = nullptr);

    Section section() const;
    SectionDocument *document() const { return m_document; }
    void setFilePath(const QString &path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }
    // The folder "Запомнить" writes Config.xml into; without one, that of the file read.
    void setSaveFolder(const QString &folder) { m_saveFolder = folder; }
    // The absolute path of the Config.xml a save writes.
    QString saveTarget() const;
    // How "Запомнить" saves: tests make it fail here.
    void setSaveOptions(const SaveOptions &options);
    // Whether "Запомнить" has written Config.xml.
    bool saved() const { return m_saved; }
    // The absolute path of the Config.xml written, in native form; empty before.
    QString writtenPath() const { return m_writtenPath; }

    // Reads the file before the editor shows. False when it cannot be listed (not well-formed
    // XML): the editor is then not to be shown, and loadError() tells the user where and why.
    bool load();
    QString loadError() const { return m_opening.error; }
    // Once on screen, the editor tells what opening found, such as what a save would lose.
    bool isListed() const { return m_listed; }

protected:
    bool initDialog() override;
    void dialogShown() override;
    void okCommand() override;
    void cancelCommand() override;

private:
    void tellOpening();
    void showRows();
    FieldRow runPicker(const FieldRow *shown);
    void addField();
    void deleteSelectedFields();
    void changeField(int row);
    void moveSelectedFields(int by);
    void dragFields(int from, int onto);
    void pushMove(std::unique_ptr<MoveFieldsCommand> move);
    // True once the rows are written; false when the user declined or the save failed.
    bool save();
    LockWait lockWait(const QString &target, std::unique_ptr<WaitingBox> *box);
    bool mayReplace(const QString &target);
    // Closes unless unsaved changes are to be kept ("Отмена") or their save failed.
    void closeAsking(int result);

    const SectionWindow &m_window;
    ReportView *m_list;
    SectionDocument *m_document;
    QString m_caption; // the template's, which the title shows
    QString m_filePath;
    QString m_saveFolder;
    SectionOpening m_opening;
    QString m_writtenPath;
    bool m_saved = false;
    bool m_listed = false;
    bool m_saving = false;
};

} // namespace orvanta
