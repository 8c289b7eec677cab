#include "mainwindow.h"

#include "aboutbox.h"
#include "appresources.h"
#include "filesystem.h"
#include "messagebox.h"
#include "opendialog.h"
#include "sectioneditor.h"
#include "sectionwindows.h"
#include "systemmenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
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
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return QString();
    return data->urls().constFirst().toLocalFile();
}

// The dropped name's bytes, where names are bytes; empty on Windows, whose names are Unicode.
QByteArray droppedNameBytes(const QMimeData *data)
{
#ifdef Q_OS_WIN
    Q_UNUSED(data);
    return QByteArray();
#else
    return QByteArray::fromPercentEncoding(data->urls().constFirst().path(QUrl::FullyEncoded).toLatin1());
#endif
}

// Explorer's "Copy as path" puts the path in double quotes, and a paste may bring blanks around
// them: those go with the quotes. No Windows name holds a quote, so there a quoted name never
// exists; elsewhere a name that exists as typed is taken as it is. A path without quotes stays
// as typed, blanks and all.
QString typedPath(const QString &text, const QDir &folder)
{
    const QString quoted = text.trimmed();
    if (quoted.size() < 2 || !quoted.startsWith(u'"') || !quoted.endsWith(u'"') || QFileInfo(folder, text).exists())
        return text;
    const QString inside = quoted.mid(1, quoted.size() - 2);
    return inside.contains(u'"') ? text : inside;
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString first = QDir(a).canonicalPath();
    return !first.isEmpty() && first == QDir(b).canonicalPath();
}

// The folder a relative path is taken from before a file is named: the one the program started
// in, unless that is the Windows folder or one below it, or the program's own folder, where a
// shortcut without a start folder leaves it and a person's files are not. Then it is the folder
// the Open dialog starts in.
QString startFolder()
{
    const QString current = QDir::currentPath();
    const QString system = windowsFolder();
    const QString windows = system.isEmpty() ? QString() : QDir(system).canonicalPath();
    const QString canonical = QDir(current).canonicalPath();
    const bool inWindows = !windows.isEmpty()
            && (canonical.compare(windows, Qt::CaseInsensitive) == 0
                || canonical.startsWith(windows + u'/', Qt::CaseInsensitive));
    if (inWindows || sameFolder(current, QCoreApplication::applicationDirPath()))
        return defaultOpenFolder();
    return current;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : TemplateDialog(TemplateId::MainWindow, parent),
      m_pathEdit(control<QLineEdit>(MainControl::Path)),
      m_pathFolder(startFolder())
{
    setObjectName(QStringLiteral("mainWindow"));
    m_pathEdit->setObjectName(QStringLiteral("pathEdit"));
    button(MainControl::Choose)->setObjectName(QStringLiteral("chooseButton"));
    // "..." says nothing to someone who hears it.
    button(MainControl::Choose)->setAccessibleName(QStringLiteral("Выбрать файл"));
    connect(button(MainControl::Choose), &QPushButton::clicked, this, &MainWindow::chooseFile);
    setAcceptDrops(true);

    for (const SectionWindow &window : kSectionWindows) {
        QPushButton *sectionButton = button(window.mainWindowButton);
        sectionButton->setObjectName(QStringLiteral("sectionButton%1").arg(window.mainWindowButton));
        const Section section = window.section;
        connect(sectionButton, &QPushButton::clicked, this, [this, section] { openSection(section); });
    }
}

bool MainWindow::initDialog()
{
    const QString aboutText = resourceString(kAboutMenuString);
    if (!aboutText.isEmpty()) {
        m_systemMenu = new SystemMenu(this);
        m_systemMenu->appendSeparator();
        m_systemMenu->appendItem(kAboutCommand, aboutText);
        connect(m_systemMenu, &SystemMenu::commandChosen, this, &MainWindow::systemCommand);
    }
    setWindowIcon(resourceIcon(kWindowIcon));
    return true;
}

void MainWindow::systemCommand(int command)
{
    if ((command & 0xFFF0) == kAboutCommand) {
        AboutBox about(this);
        about.exec();
    }
}

void MainWindow::chooseFile()
{
    const QString path = chooseFileToOpen(this, m_openFolder);
    if (!path.isEmpty())
        openFile(path);
}

void MainWindow::openSection(Section section)
{
    m_filePath = typedPath(m_pathEdit->text(), QDir(m_pathFolder));
    if (m_filePath.isEmpty()) {
        showMessage(this, QStringLiteral("Конфигурационный файл не определен!"),
                    QStringLiteral("Сообщение"), MessageIcon::Question);
        return;
    }
    // However the file was named, Config.xml goes beside it.
    const QFileInfo file(QDir(m_pathFolder), m_filePath);
    m_saveFolder = file.absolutePath();
    const std::unique_ptr<SectionEditor> editor(sectionWindow(section).createEditor(this));
    editor->setFilePath(file.absoluteFilePath());
    editor->setSaveFolder(m_saveFolder);
    editor->setSaveOptions(m_saveOptions);
    if (!editor->load()) {
        showMessage(this, editor->loadError(), applicationTitle(), MessageIcon::Exclamation);
        return;
    }
    editor->exec();
    if (editor->saved())
        m_pathEdit->setText(editor->writtenPath());
}

void MainWindow::openFile(const QString &path, const QByteArray &givenBytes)
{
    if (!givenBytes.isEmpty() && QFile::encodeName(path) != givenBytes) {
        // Opening what the name converts to would read, and save beside, another file.
        const QString shown = QDir::toNativeSeparators(QFileInfo(QDir(m_pathFolder), QString::fromLocal8Bit(givenBytes))
                                                               .absoluteFilePath());
        showMessage(this, QStringLiteral("Имя файла %1 недопустимо в кодировке системы: файл не открыт.").arg(shown),
                    applicationTitle(), MessageIcon::Exclamation);
        return;
    }
    const QFileInfo file(QDir(m_pathFolder), path);
    if (file.absoluteDir().exists()) {
        m_pathFolder = file.absolutePath();
        m_openFolder = m_pathFolder;
    }
    m_pathEdit->setText(QDir::toNativeSeparators(file.absoluteFilePath()));
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    openFile(path, droppedNameBytes(event->mimeData()));
    event->acceptProposedAction();
}

} // namespace orvanta
