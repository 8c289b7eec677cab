#include "application.h"

#include "appresources.h"
#include "commandlineoptions.h"
#include "dialogfont.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "qttranslation.h"

#include <QApplication>
#include <QFont>
#include <QTranslator>

#include <optional>

namespace orvanta {
namespace {

// What --help and --version print: to the console or stream the program was started with, or
// in a box where it has none. The exit status.
int printOption(EditorCommandLine::Action action, int &argc, char **argv)
{
    const QString text = action == EditorCommandLine::Action::Help
            ? editorUsage()
            : QStringLiteral("orvanta %1\n").arg(applicationVersion());
    const Printed printed = printForPerson(text);
    if (printed != Printed::NoConsole)
        return printed == Printed::Done ? 0 : 1;
    std::optional<Application> made;
    if (!QCoreApplication::instance())
        made.emplace(argc, argv);
    showMessage(nullptr, text.trimmed(), applicationTitle(), MessageIcon::None);
    return 0;
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(applicationTitle());
    setApplicationVersion(applicationVersion());
    setWindowIcon(resourceIcon(kWindowIcon));
    // Message boxes draw with the application's font, which on Windows names the templates'
    // alias: it gets the same real face as the dialogs, or Latin text may draw in none.
    QFont shown = font();
    const QString face = dialogFontFamily(shown.family());
    if (!face.isEmpty() && face != shown.family()) {
        shown.setFamily(face);
        setFont(shown);
    }
    // The standard buttons of message boxes, the Open dialog and the context menus speak the
    // language of the windows.
    installQtTranslation(m_qtTranslator);
}

int Application::run(int &argc, char **argv, const WindowHook &shown)
{
    // Told before Qt takes its own options (-platform, -style) out of the arguments, so that
    // --help needs no display; where one of those stands first, it is told after.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const EditorCommandLine early = EditorCommandLine::parse(raw);
    if (early.action == EditorCommandLine::Action::Help || early.action == EditorCommandLine::Action::Version)
        return printOption(early.action, argc, argv);

    Application application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    const EditorCommandLine line = EditorCommandLine::parse(arguments);
    switch (line.action) {
    case EditorCommandLine::Action::Help:
    case EditorCommandLine::Action::Version:
        return printOption(line.action, argc, argv);
    case EditorCommandLine::Action::Refused:
        // Not typed into the path box as if it named a file.
        showMessage(nullptr, QStringLiteral("Параметр %1 не известен программе.\n\n%2")
                                     .arg(line.refused, editorUsage().trimmed()),
                    applicationTitle(), MessageIcon::Exclamation);
        return 2;
    case EditorCommandLine::Action::Open:
        break;
    }
    QList<QByteArray> given;
#ifndef Q_OS_WIN
    for (int i = 1; i < argc; ++i)
        given.append(QByteArray(argv[i]));
#endif
    application.showMainWindow(arguments.value(line.fileIndex), given.value(line.fileIndex), shown);
    return 0;
}

void Application::showMainWindow(const QString &file, const QByteArray &givenBytes, const WindowHook &shown)
{
    MainWindow window;
    // "Open with": the file the system hands over.
    if (!file.isEmpty())
        window.openFile(file, givenBytes);
    if (shown)
        shown(window);
    window.exec();
}

} // namespace orvanta
