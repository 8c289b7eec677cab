#pragma once

#include "sections.h"
#include "templatedialog.h"

#include <QByteArray>
#include <QString>

namespace orvanta {

class ReportView;
class SectionRowModel;
struct SectionWindow;

// The window in which the fields of one section are listed, added, deleted and saved. The main
// window sets the file path before the modal run and reads the saved flag after it.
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
    void addField();
    void deleteField();
    void save();
    void exit();

    const SectionWindow &m_window;
    ReportView *m_list;
    SectionRowModel *m_model;
    QString m_filePath;
    QByteArray m_selectedCode; // set by a click in the list; arms "Удалить"
    QString m_writtenPath;
    int m_saved = 0;
};

} // namespace orvanta
