#include "orvantaapp.h"

#include "appresources.h"
#include "dialogfont.h"
#include "orvantadlg.h"
#include "qttranslation.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QEvent>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace orvanta {
namespace {

// For the check of an installed package (ORVANTA_QUIT_WHEN_SHOWN set): once the main window is
// on screen, say so on stdout with its caption and a text of Qt's, then close it.
class ShownReporter : public QObject
{
public:
    explicit ShownReporter(COrvantaDlg *window) : m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWindow *handle = m_window->windowHandle();
        if (event->type() == QEvent::Expose && handle && watched == handle && handle->isExposed()) {
            qApp->removeEventFilter(this);
            const auto *path = m_window->findChild<QLineEdit *>(QStringLiteral("pathEdit"));
            const QString report = QStringLiteral("shown: %1\nQt texts: %2\npath: %3\nfolder: %4\n")
                    .arg(m_window->windowTitle(),
                         QCoreApplication::translate("QPlatformTheme", "Cancel"),
                         path ? path->text() : QString(), QDir::toNativeSeparators(m_window->pathFolder()));
            std::fputs(report.toUtf8().constData(), stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, m_window, &QDialog::reject);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    COrvantaDlg *m_window;
};

} // namespace

COrvantaApp theApp;

int COrvantaApp::run(int &argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(applicationTitle());
    QApplication::setApplicationVersion(applicationVersion());
    QApplication::setWindowIcon(resourceIcon(kWindowIcon));
    // Message boxes draw with the application's font, which on Windows names the templates'
    // alias: it gets the same real face as the dialogs, or Latin text may draw in none.
    QFont font = QApplication::font();
    const QString face = dialogFontFamily(font.family());
    if (!face.isEmpty() && face != font.family()) {
        font.setFamily(face);
        QApplication::setFont(font);
    }
    // The standard buttons of message boxes, the Open dialog and the context menus speak the
    // language of the windows.
    QTranslator qtTranslator;
    installQtTranslation(qtTranslator);
    QList<QByteArray> given;
#ifndef Q_OS_WIN
    for (int i = 1; i < argc; ++i)
        given.append(QByteArray(argv[i]));
#endif
    initInstance(QApplication::arguments().mid(1), given);
    return 0;
}

bool COrvantaApp::initInstance(const QStringList &arguments, const QList<QByteArray> &given)
{
    COrvantaDlg dialog;
    // "Open with": the file the system hands over.
    if (!arguments.isEmpty())
        dialog.openFile(arguments.constFirst(), given.value(0));
    std::unique_ptr<ShownReporter> reporter;
    if (qEnvironmentVariableIsSet("ORVANTA_QUIT_WHEN_SHOWN"))
        reporter = std::make_unique<ShownReporter>(&dialog);
    dialog.exec();
    return false;
}

} // namespace orvanta
