/*
 * When an environment variable is set, prints the main window's title, a translated Qt text, its
 * path and its folder to standard output once the window is exposed, then closes it through an
 * application-wide event filter.
 */
#include "shownreport.h"

#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace orvanta {
namespace {

// Once the main window is on screen, says so, then closes it.
class ShownReporter : public QObject
{
public:
    explicit ShownReporter(MainWindow *window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Asked for at each event, since windowHandle() is null until the native window exists.
        QWindow *handle = m_window->windowHandle();
        // Qt also sends Expose when a window stops being visible, hence the isExposed() test.
        if (event->type() == QEvent::Expose && handle && watched == handle && handle->isExposed()) {
            // Removed first, so later expose events cannot print a second report.
            qApp->removeEventFilter(this);
            const auto *path = m_window->findChild<QLineEdit *>(QStringLiteral("pathEdit"));
            const QString report = QStringLiteral("shown: %1\nQt texts: %2\npath: %3\nfolder: %4\n")
                    .arg(m_window->windowTitle(),
                         QCoreApplication::translate("QPlatformTheme", "Cancel"),
                         path ? path->text() : QString(), QDir::toNativeSeparators(m_window->pathFolder()));
            std::fputs(report.toUtf8().constData(), stdout);
            std::fflush(stdout);
            // Deferred to the event loop, so the window finishes handling this event before it
            // closes.
            QTimer::singleShot(0, m_window, &QDialog::reject);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow *m_window;
};

} // namespace

void reportWhenShown(MainWindow &window)
{
    if (qEnvironmentVariableIsSet("ORVANTA_QUIT_WHEN_SHOWN"))
        new ShownReporter(&window); // the window's child, gone with it
}

} // namespace orvanta
