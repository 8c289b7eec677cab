#pragma once

#include "sections.h"
#include "templatedialog.h"

#include <QByteArray>
#include <QString>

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

protected:
    bool initDialog() override;

private:
    void readSection();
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
};

} // namespace orvanta
