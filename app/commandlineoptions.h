#pragma once

#include <QString>

namespace orvanta {

// What the editor's command line asks for. The editor takes a FILE to open and the options
// --help and --version; `--` ends the options, so that a FILE may begin with "-".
struct EditorCommandLine
{
    enum class Action {
        Open,    // the main window, on `file` where one is named
        Help,    // print the usage and end
        Version, // print the version and end
        Refused, // an option it does not know, `refused`: told in a box, and the program ends
    };
    Action action = Action::Open;
    int fileIndex = -1; // where FILE stands among the arguments; -1 for none
    QString refused;

    // From the arguments after the program's name.
    static EditorCommandLine parse(const QStringList &arguments);
};

// What --help prints.
QString editorUsage();

// Where `text` went when printed for a person who started the program from a command line.
enum class Printed {
    Done,
    Failed,    // the standard output was there, but the text could not be written to it
    NoConsole, // none to print to (a Windows program started from the desktop): a box tells it
};

// Writes `text` to the standard output: to the console the program was started from, or the
// pipe or file it was given. On Windows, where orvanta.exe is a windows program, that is the
// console of the process that started it (AttachConsole). In commandlineoptions_posix.cpp or
// commandlineoptions_win.cpp.
Printed printForPerson(const QString &text);

} // namespace orvanta
