#pragma once

#include "configurationsave.h"
#include "private/savefaults.h"
#include "sections.h"
#include "templatedialog.h"

class QLineEdit;

namespace orvanta {

class SystemMenu;

// The main window: the configuration file's path, the Open dialog, and a button per section.
class MainWindow : public TemplateDialog
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    // The path last read from the edit box and handed to an editor.
    QString filePath() const { return m_filePath; }
    // The folder a relative path in the path box is taken from: the one the program started in
    // (where that is the Windows folder or the program's own, the one the Open dialog starts
    // in), or that of the file last chosen with "...", given or dropped.
    QString pathFolder() const { return m_pathFolder; }
    // The folder the last editor opened writes Config.xml into: that of the file it reads.
    QString saveFolder() const { return m_saveFolder; }
    // A file named from outside (the command line, a drop): into the path box, its folder the
    // one a relative path is taken from, as "..." does. `givenBytes`, the name as the system gave
    // it where it gives bytes: a name that does not convert back to them is another file's, and
    // is refused with a box.
    void openFile(const QString &path, const QByteArray &givenBytes = QByteArray());
    // How the editors it opens save: tests make them fail here.
    void setSaveOptions(const SaveOptions &options) { m_saveOptions = options; }

protected:
    bool initDialog() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void chooseFile();
    void openSection(Section section);
    void systemCommand(int command);

    QLineEdit *m_pathEdit;
    SystemMenu *m_systemMenu = nullptr;
    QString m_filePath;
    QString m_pathFolder;
    QString m_saveFolder;
    QString m_openFolder; // where the Open dialog starts: the folder of the file last named
    SaveOptions m_saveOptions;
};

} // namespace orvanta
