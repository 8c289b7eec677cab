/*
 * Gives Qt's own texts to the application: the path loadQtTranslation() returns, empty on failure,
 * decides whether installQtTranslation() installs the translator.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace orvanta {

QStringList qtTranslationFolders()
{
    // The executable's folder is known only once the application object exists.
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString loadQtTranslation(QTranslator &translator, const QLocale &system, const QStringList &folders)
{
    for (const QLocale &language : {system, QLocale(QLocale::Russian, QLocale::Russia)}) {
        for (const QString &folder : folders) {
            // For a German system load() also tries shorter names, such as qtbase_de.qm after
            // qtbase_de_DE.qm.
            if (translator.load(language, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
                return translator.filePath();
        }
    }
    return QString();
}

void installQtTranslation(QTranslator &translator)
{
    if (!loadQtTranslation(translator, QLocale::system(), qtTranslationFolders()).isEmpty())
        QCoreApplication::installTranslator(&translator);
}

} // namespace orvanta
