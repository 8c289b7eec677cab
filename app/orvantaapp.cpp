#include "orvantaapp.h"

#include "appresources.h"
#include "orvantadlg.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orvanta {

COrvantaApp theApp;

int COrvantaApp::run(int &argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(applicationTitle());
    QApplication::setApplicationVersion(applicationVersion());
    QApplication::setWindowIcon(resourceIcon(kWindowIcon));
    // The standard buttons of message boxes and the Open dialog speak the system's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    initInstance();
    return 0;
}

bool COrvantaApp::initInstance()
{
    COrvantaDlg dialog;
    dialog.exec();
    return false;
}

} // namespace orvanta
