/*
 * Reads the arguments from left to right and stops at the first help, version or unknown option,
 * so the earliest of these decides the action even when a file name stands before it.
 */
#include "commandlineoptions.h"

#include <QStringList>

namespace orvanta {

EditorCommandLine EditorCommandLine::parse(const QStringList &arguments)
{
    EditorCommandLine line;
    bool options = true;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == QLatin1String("--")) {
            // From here on a leading "-" means nothing: for `-- -a.xml` the file index becomes 1.
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            return {Action::Help, -1, QString()};
        } else if (options && argument == QLatin1String("--version")) {
            return {Action::Version, -1, QString()};
        } else if (options && argument.startsWith(u'-') && argument.size() > 1) {
            // A lone "-" is one character long, so it is taken as a file name instead.
            return {Action::Refused, -1, argument};
        } else if (line.fileIndex < 0) {
            // The index counts "--" too, so it fits the caller's parallel list of raw bytes.
            line.fileIndex = i;
        }
    }
    return line;
}

QString editorUsage()
{
    // No columns: a box draws it in a proportional face.
    return QStringLiteral("Использование: orvanta [ФАЙЛ]\n"
                          "Редактор Config.xml программы Brisvane: открывает ФАЙЛ в главном окне, если он назван.\n"
                          "\n"
                          "--help — показать эту справку и выйти\n"
                          "--version — показать версию и выйти\n"
                          "-- — дальше не параметры: ФАЙЛ может начинаться с \"-\"\n");
}

} // namespace orvanta
