#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QTranslator;

namespace orvanta {

// Where Qt's own texts are looked for: a translations folder beside the executable (as the
// Windows zip carries them), then Qt's installed translations.
QStringList qtTranslationFolders();

// Loads Qt's own texts (qtbase_*.qm) into `translator` for the system's language and, where
// there are none, the Russian ones, which match the program's windows. Each language is looked
// for in every folder before the next language. Returns the file loaded; empty when none was.
QString loadQtTranslation(QTranslator &translator, const QLocale &system, const QStringList &folders);

// Loads Qt's own texts for the system's language from qtTranslationFolders() and installs them
// in the application; `translator` must outlive their use.
void installQtTranslation(QTranslator &translator);

} // namespace orvanta
