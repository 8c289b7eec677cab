#pragma once

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTranslator>

#include <functional>

namespace orvanta {

// The application: Qt's, with the editor's name, version, icon, font and Russian texts. run() is
// the whole program: --help and --version print and end, before any window or display is needed;
// otherwise the main window opens, on the file the command line names, and the program ends when
// it closes.
class MainWindow;

class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    // Called with the main window once it is made, before it shows.
    using WindowHook = std::function<void(MainWindow &)>;
    static int run(int &argc, char **argv, const WindowHook &shown = {});

private:
    // Shows the main window modally, on `file` when one is named (`givenBytes`, the same name as
    // the system's bytes where it gives bytes, to refuse a name that does not convert back).
    void showMainWindow(const QString &file, const QByteArray &givenBytes, const WindowHook &shown);

    QTranslator m_qtTranslator;
};

} // namespace orvanta
