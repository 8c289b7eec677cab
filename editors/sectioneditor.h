#pragma once

#include "configurationsave.h"
#include "sections.h"
#include "templatedialog.h"

#include <QString>

namespace orvanta {

struct DictFieldRow;
class ReportView;
class SectionDocument;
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
    // How "Запомнить" saves: tests make it fail here.
    void setSaveOptions(const SaveOptions &options) { m_saveOptions = options; }
    // Whether "Запомнить" has written Config.xml.
    bool saved() const { return m_saved; }
    // The absolute path of the Config.xml written, in native form; empty before.
    QString writtenPath() const { return m_writtenPath; }

    // Reads the file before the editor shows. False when it is not well-formed XML: the editor
    // is then not to be shown, and loadError() tells the user where and why.
    bool load();
    QString loadError() const;
    // Once on screen, the editor tells what a save would lose, then lists the rows.
    bool isListed() const { return m_listed; }

protected:
    bool initDialog() override;
    void dialogShown() override;
    void okCommand() override;
    void cancelCommand() override;

private:
    void listSection();
    DictFieldRow runPicker(const DictFieldRow *shown);
    void addField();
    void deleteSelectedFields();
    void changeField(int row);
    void moveSelectedField(int by);
    void moveField(int from, int to);
    // True once the rows are written; false when the user declined or the save failed.
    bool save();
    bool mayReplace(const QString &target);
    // Closes unless unsaved changes are to be kept ("Отмена") or their save failed.
    void closeAsking(int result);

    const SectionWindow &m_window;
    ReportView *m_list;
    SectionDocument *m_document;
    QString m_filePath;
    QString m_loadError;
    QString m_writtenPath;
    bool m_saved = false;
    SaveOptions m_saveOptions;
    bool m_listed = false;
};

} // namespace orvanta
