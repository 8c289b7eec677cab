#pragma once

#include "configurationfile.h"
#include "sections.h"
#include "templatedialog.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QUndoStack;

namespace orvanta {

struct DictFieldRow;
class ReportView;
class SectionRowModel;
struct SectionWindow;

// The window in which the fields of one section are listed, added, changed, moved, deleted and
// saved, with a history of those steps to undo and redo. The main window sets the file path
// before the modal run and reads the saved flag after it.
class SectionEditor : public TemplateDialog
{
    Q_OBJECT

public:
    SectionEditor(Section section, QWidget *parent = nullptr);

    Section section() const;
    void setFilePath(const QString &path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }
    // 1 once "Запомнить" has written Config.xml, 0 otherwise.
    int savedFlag() const { return m_saved; }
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

private:
    void listSection();
    void listClicked();
    DictFieldRow runPicker(const DictFieldRow *shown);
    void addField();
    void deleteField();
    void deleteSelectedField();
    void confirmAndDelete(int row);
    void changeField(int row);
    void moveSelectedField(int by);
    void moveField(int from, int to);
    void save();
    void exit();

    const SectionWindow &m_window;
    ReportView *m_list;
    SectionRowModel *m_model;
    QUndoStack *m_history; // the editor's own: it ends with the window
    QString m_filePath;
    QByteArray m_selectedCode; // set by a click in the list; arms "Удалить"
    QString m_writtenPath;
    int m_saved = 0;
    std::optional<ConfigurationFile> m_file; // from load() until the rows are listed
    bool m_listed = false;
};

} // namespace orvanta
