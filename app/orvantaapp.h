#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace orvanta {

// The application object. It exists as a static object for the whole run; a QApplication cannot
// exist before main, so main hands argc and argv to run(), which performs the initialisation.
class COrvantaApp
{
public:
    int run(int &argc, char **argv);

private:
    // Shows the main window modally, on the file named first in `arguments` when there is one
    // (`given`, the same arguments as the system's bytes where it gives bytes, to refuse a name
    // that does not convert back); returns false, so the program ends with that window.
    bool initInstance(const QStringList &arguments, const QList<QByteArray> &given);
};

extern COrvantaApp theApp;

} // namespace orvanta
