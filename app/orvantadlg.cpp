/*
 * Runs the main window, where a path box names the file and each section button opens a modal
 * editor on it. Chosen and dropped files both go through openFile, which fills the box and moves
 * m_pathFolder, the folder that relative paths typed later are resolved against. openSection reads
 * the box afresh at each press, so edits made by hand count, and puts the written path back after
 * a save.
 */
#include "orvantadlg.h"

#include "aboutdlg.h"
#include "appresources.h"
#include "messagebox.h"
#include "opendialog.h"
#include "sectioneditor.h"
#include "sectionwindows.h"
#include "systemmenu.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>

#include <memory>

namespace orvanta {
namespace {

constexpr int kAboutCommand = 0x0010;

// Only one local file is taken: the window names one configuration file.
QString droppedFile(const QMimeData *data)
{
    // The size test has to come before constFirst(), which needs a non-empty list. Two files
    // dropped together, or a web link, give an empty path.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return QString();
    return data->urls().constFirst().toLocalFile();
}

} // namespace

COrvantaDlg::COrvantaDlg(QWidget *parent)
    : TemplateDialog(TemplateId::MainWindow, parent),
      m_pathEdit(control<QLineEdit>(MainControl::Path)),
      m_pathFolder(QDir::currentPath())
{
    setObjectName(QStringLiteral("mainWindow"));
    m_pathEdit->setObjectName(QStringLiteral("pathEdit"));
    button(MainControl::Choose)->setObjectName(QStringLiteral("chooseButton"));
    // "..." says nothing to someone who hears it.
    button(MainControl::Choose)->setAccessibleName(QStringLiteral("Выбрать файл"));
    connect(button(MainControl::Choose), &QPushButton::clicked, this, &COrvantaDlg::chooseFile);
    setAcceptDrops(true);

    for (const SectionWindow &window : kSectionWindows) {
        QPushButton *sectionButton = button(window.mainWindowButton);
        sectionButton->setObjectName(QStringLiteral("sectionButton%1").arg(window.mainWindowButton));
        // Copied so that the lambda holds a value of its own and not a reference to the loop
        // variable.
        const Section section = window.section;
        connect(sectionButton, &QPushButton::clicked, this, [this, section] { openSection(section); });
    }
}

bool COrvantaDlg::initDialog()
{
    const QString aboutText = resourceString(kAboutMenuString);
    if (!aboutText.isEmpty()) {
        m_systemMenu = new SystemMenu(this);
        m_systemMenu->appendSeparator();
        m_systemMenu->appendItem(kAboutCommand, aboutText);
        connect(m_systemMenu, &SystemMenu::commandChosen, this, &COrvantaDlg::systemCommand);
    }
    setWindowIcon(resourceIcon(kWindowIcon));
    return true;
}

void COrvantaDlg::systemCommand(int command)
{
    // The low four bits of a system command are reserved by Windows, so they are masked off:
    // 0x0013 still matches 0x0010.
    if ((command & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        about.exec();
    }
}

void COrvantaDlg::chooseFile()
{
    const QString path = chooseFileToOpen(this, m_pathFolder);
    if (!path.isEmpty())
        openFile(path);
}

void COrvantaDlg::openSection(Section section)
{
    m_filePath = m_pathEdit->text();
    if (m_filePath.isEmpty()) {
        showMessage(this, QStringLiteral("Конфигурационный файл не определен!"),
                    QStringLiteral("Сообщение"), MessageIcon::Question);
        return;
    }
    // However the file was named, Config.xml goes beside it.
    const QFileInfo file(QDir(m_pathFolder), m_filePath);
    // With the folder /home/a and the text b/c.xml this is /home/a/b; an absolute path in the box
    // ignores m_pathFolder.
    m_saveFolder = file.absolutePath();
    const std::unique_ptr<SectionEditor> editor(sectionWindow(section).createEditor(this));
    editor->setFilePath(file.absoluteFilePath());
    editor->setSaveFolder(m_saveFolder);
    editor->setSaveOptions(m_saveOptions);
    // The path has to be set before load(), and the editor is shown only if loading succeeds.
    if (!editor->load()) {
        showMessage(this, editor->loadError(), applicationTitle(), MessageIcon::Exclamation);
        return;
    }
    editor->exec();
    if (editor->saved())
        m_pathEdit->setText(editor->writtenPath());
}

void COrvantaDlg::openFile(const QString &path)
{
    const QFileInfo file(QDir(m_pathFolder), path);
    // A folder that does not exist leaves m_pathFolder as it was, though the box still gets the
    // absolute name.
    if (file.absoluteDir().exists())
        m_pathFolder = file.absolutePath();
    m_pathEdit->setText(QDir::toNativeSeparators(file.absoluteFilePath()));
}

void COrvantaDlg::dragEnterEvent(QDragEnterEvent *event)
{
    // The same test as in dropEvent, so a drag is accepted only if its drop would be.
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void COrvantaDlg::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    openFile(path);
    event->acceptProposedAction();
}

} // namespace orvanta
