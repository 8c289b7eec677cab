// orvanta-cli's command table: each command's name, arguments, help and options, and the run
// that finds a command in it, parses its options and calls it.

#include "commandline.h"
#include "commandtable.h"
#include "invocation.h"
#include "writesession.h"

#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace orvanta::cli {

// Each command is defined in the file of its family.
int listCommand(Invocation &);
int checkCommand(Invocation &);
int exportCommand(Invocation &);
int diffCommand(Invocation &);
int addCommand(Invocation &);
int editCommand(Invocation &);
int deleteCommand(Invocation &);
int moveCommand(Invocation &);
int importCommand(Invocation &);
int resaveCommand(Invocation &);
int setCommand(Invocation &);
int removeCommand(Invocation &);
int applyCommand(Invocation &);

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// commandHelp adds this to the help of every command that has WriteOptions, so each sentence has
// to hold for all of them.
const char kWritesWhere[] =
    "FILE is written in place, under its lock FILE.lock; -o PATH writes PATH instead, -o - the standard output. "
    "A FILE of - is read from the standard input and written to the standard output. "
    "When the save would lose what 'check' reports for the section, nothing is written and the exit status is 3; "
    "--force writes all the same, telling the losses as warnings. --dry-run prints the change as 'diff' does and writes nothing; "
    "it takes the lock as the write does and fails where the write would fail, with its status and reason. "
    "A save that would write the bytes FILE holds leaves FILE untouched. --format json prints "
    "{\"file\": the absolute path written, \"changed\": true or false, \"created\": whether FILE was made, "
    "\"differences\": diff's JSON of before and after}; with --dry-run, what a write would do, writing nothing. "
    "A refusal or failure prints {\"file\", \"changed\": false, \"error\": the message, \"status\": the exit status} "
    "and, for a refusal, \"findings\" or \"conflicts\".";

// Each entry gives the name, synopsis, summary, description, the least and greatest number of
// arguments after the command's name, the option sets, whether failures exit as diff's do, and the
// function. runCommand registers only the options whose set is named here, so any other is a parse
// error. The command functions index their arguments without checking the count: the minimum must
// cover what they read unconditionally. The order is that of the general help.
const Command kCommands[] = {
    {"list", "FILE SECTION", "print the fields of a section",
     "Prints the fields of SECTION, one a line: data code, TAB, name and, for main, TAB and dictionary (tsv, "
     "with backslash, TAB, CR and LF in a value written \\\\, \\t, \\r and \\n). --format csv prints the CSV "
     "that export writes, without its byte-order mark; --format json an array of objects with code, name and, "
     "for main, dictionary.",
     2, 2, ListFormat, false, listCommand},
    {"check", "FILE", "tell what a save would change",
     "Writes nothing. Exit 0, printing nothing: a save of any section writes FILE back byte for byte. Exit 3: "
     "one line per finding on stdout, FILE:LINE:COLUMN: what.",
     1, 1, 0, false, checkCommand},
    {"export", "FILE SECTION", "write a section as CSV or as a workbook",
     "Writes the fields of SECTION as CSV (RFC 4180, UTF-8 with a byte-order mark, CR LF) with the header "
     "code,name (code,name,dictionary for main), to the standard output or, atomically, to -o PATH. "
     "-o PATH.xlsx, or --format xlsx, writes an Excel workbook instead, of one sheet whose every cell is text, so "
     "that a spreadsheet changes no value into a number, a date or a formula; its header is bold and stays in "
     "view, the code column offers the section's data codes and the dictionary column Да and Нет as a drop-down "
     "(another value may be typed). A value longer than the 32767 characters a cell holds is refused, naming its "
     "field: CSV holds any length. "
     "--delimiter ';' writes what a spreadsheet with Russian regional settings opens in columns. A cell that begins "
     "with =, +, -, @, TAB or CR is written as it is, told once on stderr, since a spreadsheet may run it as a "
     "formula; --formulas=quote writes such cells behind a ', which import takes off again (as it does the first of "
     "two ' a cell begins with, which export writes for a value that begins with ' before such a character).",
     2, 2, OutputOption | CsvOptions | ExportFormat, false, exportCommand},
    {"diff", "A B [SECTION]", "compare the fields of two files",
     "Lists per section the fields added, removed, changed and moved from A to B, rows counted from 1. "
     "Exit 0 when they are equal, 1 when they differ, 2 on trouble (so that a script that stops on any "
     "status but 0 takes 1 as an answer: diff ... || [ $? = 1 ]). -o PATH writes the output to PATH, "
     "atomically, as it is: no shell redirection encodes it again.",
     2, 3, DiffFormat | OutputOption, true, diffCommand},
    {"add", "FILE SECTION CODE [NAME [DICTIONARY]]", "add a field",
     "Adds a field at the end, or after row ROW (0 is the top). A NAME or DICTIONARY left out or empty is "
     "\"***\", as in the field picker. A FILE that does not exist starts a new configuration, told on stderr.",
     3, 5, OutputOption | WriteOptions | AfterOption, false, addCommand},
    {"edit", "FILE SECTION ROW", "change the values of a field",
     "Changes the values given, and only those, of row ROW; at least one of --code, --name and --dictionary. "
     "An empty name or dictionary is \"***\", as in the field picker.",
     3, 3, OutputOption | WriteOptions | FieldOptions, false, editCommand},
    {"delete", "FILE SECTION ROW", "delete a field", "Deletes row ROW.", 3, 3, OutputOption | WriteOptions, false,
     deleteCommand},
    {"move", "FILE SECTION ROW TO", "move a field",
     "Makes row ROW row TO, the others keeping their order.", 4, 4, OutputOption | WriteOptions, false, moveCommand},
    {"import", "FILE SECTION CSV", "replace the fields of a section with a CSV's or a workbook's rows",
     "Replaces the fields of SECTION with the rows of CSV, as export writes it, or as a spreadsheet saves it. "
     "A workbook (.xlsx) is read from its first sheet, whose cells must hold text: a cell that a spreadsheet "
     "turned into a number, a date, a formula or an error is refused, naming the cell (B3) and what it holds. "
     "A CSV has its "
     "cells between commas, semicolons or TABs, as the header line has them; UTF-8 with or without a byte-order "
     "mark, or code page 1251 when the text is not UTF-8; CR LF or LF line ends; empty rows below the last and "
     "empty columns right of the header's are no part of it. A value holding a character outside code page "
     "1251, a control character other than TAB, CR and LF, or a byte-order mark, and a row without a data code, "
     "are refused, naming the row and column; so is a UTF-16 text; nothing is written then. A value of any "
     "length is taken. A CSV without rows, which would remove every field of the section, is refused (exit 3) "
     "unless --force is given. What the import changes is told on stderr in diff's text; -q tells nothing. "
     "An empty cell stays empty, so that export and import give the file "
     "back byte for byte, but for an empty last value (the name; in the main form the dictionary) of a row "
     "that another row follows: a save writes \"***\" there, or the section would end at it; a ' that export "
     "put before a formula is taken off. A FILE that does not exist starts a new configuration, told on stderr; "
     "a CSV of - is read from the standard input.",
     3, 3, OutputOption | WriteOptions | QuietOption, false, importCommand},
    {"resave", "FILE SECTION", "save the file as the editor does",
     "Saves FILE as the editor's \"Запомнить\" in SECTION's editor does, without a change.", 2, 2,
     OutputOption | WriteOptions, false, resaveCommand},
    {"set", "FILE SECTION CODE", "make sure a field of a data code has the values given",
     "When one field of data code CODE stands in SECTION, changes the values given by --name and --dictionary "
     "and keeps the rest. When none does, adds it right after the first field of --after's data code, or at the "
     "end; a value not given is \"***\", as in the field picker. When CODE stands more than once, names the rows "
     "and writes nothing: exit 3. A FILE that does not exist starts a new configuration, told on stderr.",
     3, 3, OutputOption | WriteOptions | ValueOptions | AfterCodeOption, false, setCommand},
    {"remove", "FILE SECTION CODE", "remove every field of a data code",
     "Removes every field of data code CODE from SECTION. When none stands there, nothing is written and the "
     "exit status is 0.",
     3, 3, OutputOption | WriteOptions, false, removeCommand},
    {"apply", "FILE CHANGES", "carry a change that diff told onto another file",
     "CHANGES is what 'diff A B --format json' printed (a file, or - for the standard input). Fields are matched by "
     "data code and values, not by row: a field removed from A is removed, a field changed is changed, a field "
     "added is added, right after the field of the data code that stands before it in B (\"after\"), first when "
     "it is first in B, at the end when no field of that code stands in FILE; a moved field goes there too. A "
     "step already done counts as done, so that a second apply writes nothing. A step that meets other values "
     "(a field to change or remove with other values, a field to add whose code stands with other values) is a "
     "conflict: one line each on stderr, nothing written, exit 3. The fields of FILE that CHANGES does not name "
     "stay where they are. A CHANGES that is not diff's JSON is refused with the reason: exit 1.",
     2, 2, OutputOption | WriteOptions, false, applyCommand},
};

// Matches the whole name, case included, and returns nullptr for an unknown one. The pointer is
// into the static table, so it stays valid for the whole run.
const Command *commandNamed(const QString &name)
{
    for (const Command &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// Builds the command list from the table, so a new entry there shows up here by itself; the
// paragraphs after it are fixed text that has to be kept in step by hand.
QString generalHelp()
{
    QString help = text("Usage: orvanta-cli COMMAND [OPTIONS] ARGUMENTS\n"
                        "Lists and edits the fields of a Brisvane configuration file (Config.xml).\n\nCommands:\n");
    for (const Command &command : kCommands) {
        // Padded to 46 columns and never cut. The longest call at present, that of add, has 41
        // characters; one of 46 or more would run into its summary without a gap.
        const QString call = QStringLiteral("%1 %2").arg(QLatin1String(command.name), QLatin1String(command.synopsis));
        help += QStringLiteral("  %1%2\n").arg(call.leftJustified(46), QLatin1String(command.summary));
    }
    help += text("\nSECTION is main, journal or additional; ROW and TO count from 1, as list prints the rows.\n"
                 "A command that changes a file writes the FILE it read, in place (-o PATH writes PATH, -o - the\n"
                 "standard output); a FILE of - is read from the standard input and written to the standard output.\n"
                 "add, set and import start a new configuration when FILE does not exist, and say so. A command\n"
                 "whose save would lose what check reports writes nothing and exits 3; --force writes all the same.\n"
                 "A save that would write the bytes the file holds leaves it untouched; --format json tells it.\n"
                 "Exit status: 0 done, 1 failure, 2 usage error, 3 refused, or for check a save would change the\n"
                 "file; diff: 0 equal, 1 different, 2 trouble.\n\n"
                 "Run 'orvanta-cli COMMAND --help' for a command's options.\n\n"
                 "Options:\n"
                 "  -h, --help  Print this help.\n"
                 "  --version   Print the version.\n");
    return help;
}

// Words to lines of at most 78 characters.
QString wrapped(const QString &paragraph)
{
    // out holds the finished lines, line the one being filled.
    QString out, line;
    for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word: after 70 characters a word of 7 still fits, at 78,
        // and one of 8 starts a new line. A word longer than 78 is not broken but gets a line of
        // its own.
        if (!line.isEmpty() && line.size() + 1 + word.size() > 78) {
            out += line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop writes a line out only when the next word does not fit, so the last one is still to
    // be added here.
    return out + line + u'\n';
}

// The usage, what the command does, then the options as QCommandLineParser lists them.
QString commandHelp(const Command &command, const QString &parserHelp)
{
    QString help = QStringLiteral("Usage: orvanta-cli %1 [OPTIONS] %2\n")
            .arg(QLatin1String(command.name), QLatin1String(command.synopsis));
    QString summary = QString::fromUtf8(command.summary);
    // Summaries start in lower case for the list of commands and get their capital and full stop
    // here. An entry's summary must not be empty, since its first character is read.
    summary[0] = summary.at(0).toUpper();
    help += summary + QStringLiteral(".\n\n") + wrapped(QString::fromUtf8(command.description));
    if (command.options & WriteOptions)
        help += u'\n' + wrapped(QString::fromUtf8(kWritesWhere));
    // Qt's text opens with a usage line of its own, which is cut off by starting at the heading.
    // If the heading is not found, the help ends without the options.
    const qsizetype options = parserHelp.indexOf(QLatin1String("Options:"));
    if (options >= 0)
        help += u'\n' + parserHelp.mid(options);
    return help;
}

// Registers the command's options, parses, checks what holds for several commands alike and fills
// the Invocation before the command runs. Usage errors and failures leave as exceptions that run()
// turns into a message and an exit status; only a status the command itself returns comes back
// from here.
int runCommand(const Command &command, const QStringList &arguments, Streams &streams)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print this help."));
    parser.addOption(help);
    // Every option is built for every command, but only those passed to parser.addOption exist for
    // it; the texts vary with the command's option sets.
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    command.options & WriteOptions
                                        ? QStringLiteral("Write PATH instead of FILE; - is the standard output.")
                                        : QStringLiteral("Write PATH instead of the standard output."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Write even what would lose what check reports."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print the change as diff does; write nothing."));
    const QCommandLineOption after(QStringLiteral("after"), QStringLiteral("Put the new field after row ROW (0 is the top)."),
                                   QStringLiteral("ROW"));
    // Has the same name as the option above but takes a data code, not a row. The parser does not
    // accept a name twice, so a command may have AfterOption or AfterCodeOption, not both.
    const QCommandLineOption afterCode(QStringLiteral("after"),
                                       QStringLiteral("Add a missing field right after the first field of data code CODE."),
                                       QStringLiteral("CODE"));
    // The first set that matches picks the text; the last one is left for the commands that write.
    const QCommandLineOption format(QStringLiteral("format"),
                                    command.options & ListFormat    ? QStringLiteral("tsv (the default), csv or json.")
                                    : command.options & DiffFormat ? QStringLiteral("text (the default) or json.")
                                    : command.options & ExportFormat
                                        ? QStringLiteral("csv (the default, or xlsx for an -o PATH ending in .xlsx) or xlsx.")
                                                                    : QStringLiteral("text (the default: nothing printed) or json: "
                                                                                     "the file, whether it changed, the differences."),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption delimiter(QStringLiteral("delimiter"), QStringLiteral("Between cells: , (the default), ; or tab."),
                                       QStringLiteral("D"));
    const QCommandLineOption formulas(QStringLiteral("formulas"),
                                      QStringLiteral("keep (the default) writes cells that a spreadsheet may run as they are; "
                                                     "quote writes them behind a '."),
                                      QStringLiteral("HOW"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Tell nothing on stderr of what the import changed."));
    const QCommandLineOption code(QStringLiteral("code"), QStringLiteral("The new data code."), QStringLiteral("CODE"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The new name."), QStringLiteral("NAME"));
    const QCommandLineOption dictionary(QStringLiteral("dictionary"), QStringLiteral("The new dictionary (main only)."),
                                        QStringLiteral("DICTIONARY"));
    // The options registered for this command, as pointers to the locals above. The check for
    // repeated options and the reading of values both go by this list.
    QVector<const QCommandLineOption *> options;
    // One set in common is enough to register the whole list. An option shared by several sets
    // therefore stands in one call with the sets joined, so that it is not added twice.
    const auto add = [&](unsigned set, std::initializer_list<const QCommandLineOption *> list) {
        if (command.options & set) {
            for (const QCommandLineOption *option : list) {
                parser.addOption(*option);
                options.append(option);
            }
        }
    };
    add(OutputOption, {&output});
    add(WriteOptions, {&force, &dryRun});
    add(AfterOption, {&after});
    add(AfterCodeOption, {&afterCode});
    add(ListFormat | DiffFormat | WriteOptions | ExportFormat, {&format});
    add(FieldOptions, {&code});
    // edit gets --code from the call above and these two; set gets only these two, since its code
    // is an argument.
    add(FieldOptions | ValueOptions, {&name, &dictionary});
    add(CsvOptions, {&delimiter, &formulas});
    add(QuietOption, {&quiet});

    // Made before parsing, because a parse error is already told through its usage().
    Invocation invocation(command, streams);
    // parse() reports an error and returns, where process() would print it and end the program,
    // which a caller of run() must not suffer.
    if (!parser.parse(arguments)) {
        QString error = parser.errorText();
        // The other usage messages have no full stop, so Qt's is taken off.
        if (error.endsWith(u'.'))
            error.chop(1);
        invocation.usage(error);
    }
    // Comes before the arguments are counted, so that 'set --help' works without any. An unknown
    // option beside --help is still an error, found by the parse above.
    if (parser.isSet(help)) {
        print(streams, commandHelp(command, parser.helpText()).toUtf8());
        return Done;
    }
    // The parser would quietly use the last value of an option given twice. optionNames() lists
    // each occurrence as it was typed, so -o A --output B gives "o" and "output"; both are names
    // of the same option and count as 2.
    const QStringList found = parser.optionNames();
    for (const QCommandLineOption *option : options) {
        const qsizetype times = std::count_if(found.cbegin(), found.cend(),
                                              [&](const QString &n) { return option->names().contains(n); });
        // The long name is the last of an option's names, so a repeated -o is told as --output.
        if (times > 1)
            invocation.usage(QStringLiteral("--%1 is given %2 times").arg(option->names().constLast()).arg(times));
    }
    invocation.arguments = parser.positionalArguments();
    // From here on the command can index its arguments up to its minimum without asking for the
    // size.
    if (invocation.arguments.size() < command.minArguments || invocation.arguments.size() > command.maxArguments)
        invocation.usage(QStringLiteral("%1 takes %2").arg(QLatin1String(command.name), QLatin1String(command.synopsis)));
    // Unset when the command lacks the option or it was not given; an option given as empty is set
    // and holds an empty string. The parser looks options up by name, so for set it would find the
    // row form of --after as well; only the pointer tells the two apart. The option must therefore
    // come in by reference: a copy would have another address.
    const auto value = [&](const QCommandLineOption &option) {
        return options.contains(&option) && parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
    };
    invocation.output = value(output);
    // At most one of the two is registered, and the command knows whether it holds a row or a data
    // code.
    invocation.after = value(after) ? value(after) : value(afterCode);
    invocation.format = value(format);
    invocation.delimiter = value(delimiter);
    invocation.formulas = value(formulas);
    invocation.code = value(code);
    invocation.name = value(name);
    invocation.dictionary = value(dictionary);
    invocation.force = options.contains(&force) && parser.isSet(force);
    invocation.dryRun = options.contains(&dryRun) && parser.isSet(dryRun);
    invocation.quiet = options.contains(&quiet) && parser.isSet(quiet);
    // Only the formats of export and of the commands that write are checked here; list and diff
    // get theirs as it was given.
    if (command.options & ExportFormat && invocation.format && *invocation.format != u"csv" && *invocation.format != u"xlsx")
        invocation.usage(QStringLiteral("unknown format '%1': csv or xlsx").arg(*invocation.format));
    if (command.options & WriteOptions && invocation.format) {
        if (*invocation.format != u"text" && *invocation.format != u"json")
            invocation.usage(QStringLiteral("unknown format '%1': text or json").arg(*invocation.format));
        // Without -o the output goes where FILE is, so 'resave - main --format json' is refused,
        // while the same with -o PATH is not: the answer and the file would otherwise mix in one
        // stream.
        if (invocation.json() && invocation.output.value_or(invocation.arguments.at(0)) == u'-')
            invocation.usage(QStringLiteral("--format json prints on the standard output, where the file goes too"));
    }
    // With --format json a write that fails or is refused answers in JSON too, with its message
    // and status, which stay on stderr and in the exit status as well.
    int status = Done;
    try {
        status = command.run(invocation);
    } catch (const CliError &error) {
        if (invocation.json())
            printFailureJson(invocation, error.message, error.code);
        // Passed on unchanged after the JSON is printed, so that run() still writes the message to
        // stderr and returns the status.
        throw;
    }
    // A command can also end badly by returning a status instead of throwing. The message then
    // comes from invocation.refusal, which has to be filled by that time.
    if (status != Done && invocation.json())
        printFailureJson(invocation, invocation.refusal, status);
    return status;
}

// Handles what comes before a command, the help, the version and a missing or unknown name, and
// hands the rest to runCommand. troubleCode is the caller's, and is changed as soon as the command
// is known.
int dispatch(const QStringList &arguments, Streams &streams, int *troubleCode)
{
    // value() gives an empty string when there is no such argument, so this may stand before the
    // check of the size.
    const QString first = arguments.value(1);
    if (arguments.size() < 2) {
        // Goes to stderr with a usage status, since no command was given; help that was asked for
        // goes to the standard output with status 0.
        streams.err.write(generalHelp().toUtf8());
        return Usage;
    }
    // Only the first argument is looked at here; a --help after a command's name is answered by
    // runCommand.
    if (first == u"--help" || first == u"-h" || first == u"-?" || first == u"help") {
        print(streams, generalHelp().toUtf8());
        return Done;
    }
    if (first == u"--version") {
        print(streams, QStringLiteral("orvanta-cli %1\n").arg(QLatin1String(ORVANTA_VERSION)).toUtf8());
        return Done;
    }
    const Command *command = commandNamed(first);
    if (!command) {
        // fail throws, so command is not null below.
        fail(Usage, first.startsWith(u'-') ? QStringLiteral("a command comes first, not the option '%1'; see orvanta-cli --help").arg(first)
                                          : QStringLiteral("unknown command '%1'; see orvanta-cli --help").arg(first));
    }
    // Set before the command runs, so that running out of memory or failing to write the output
    // later also exits as trouble: for diff, 1 means that the files differ.
    if (command->diffExits)
        *troubleCode = Trouble;
    // Takes out the command's name but leaves the program's, which the parser skips as the first
    // argument: "orvanta-cli list F main" becomes "orvanta-cli F main", with F and main as the
    // arguments.
    QStringList rest = arguments;
    rest.removeAt(1);
    return runCommand(*command, rest, streams);
}

} // namespace

namespace {

// What the command under way exits with when it fails.
const int *failureCode = nullptr;

// Some of Qt's containers grow in noexcept functions: running out of memory there ends the
// program instead of unwinding to "out of memory" below. It still ends as a failure that says so;
// no unwinding means a save's temporary file may stay, but the file itself is replaced only by
// the save's last step.
[[noreturn]] void endOnOutOfMemory()
{
    // A terminate handler is not told the reason, so the exception under way is thrown again to
    // learn its type. Without one there is nothing to tell, and the program aborts.
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc &) {
            // The line was made when the run began, and goes straight to stderr, past the run's
            // own streams, so that nothing here has to allocate.
            std::fputs(outOfMemoryLine().constData(), stderr);
            // Ends at once, without destructors or exit handlers, which might need memory too. The
            // status is the one run() would have returned for the same failure.
            std::_Exit(failureCode ? *failureCode : int(Failed));
        } catch (...) {
        }
    }
    // Any other reason for terminating ends the way it would without this handler.
    std::abort();
}

} // namespace

// The frame around each command: sets up the state that failures need, turns exceptions into
// messages and statuses, flushes both streams and puts the state back. That state belongs to the
// process, not to the run, so two runs must not overlap.
int run(const QStringList &arguments, Streams &streams, const QList<QByteArray> &given)
{
    // Left from an earlier run in the same process, these would be held against arguments of this
    // one.
    misreadArguments().clear();
    // Made while there is memory; both places that tell of running out only write it.
    outOfMemoryLine() = "orvanta-cli: out of memory\n";
    // Starts behind the program's name and compares nothing when given is empty. A byte sequence
    // that does not decode comes back from encodeName as other bytes; such an argument is noted
    // here, not refused yet, since it need not be a file name.
    for (qsizetype i = 1; i < arguments.size() && i < given.size(); ++i) {
        if (QFile::encodeName(arguments.at(i)) != given.at(i))
            misreadArguments().insert(arguments.at(i), given.at(i));
    }
    int code = Done;
    int troubleCode = Failed; // what a failure to write the output exits with
    // Points at the local that dispatch changes, so that the terminate handler sees the status in
    // force at that moment.
    failureCode = &troubleCode;
    const std::terminate_handler before = std::set_terminate(endOnOutOfMemory);
    try {
        code = dispatch(arguments, streams, &troubleCode);
    } catch (const CliError &error) {
        // An error without a message sets the status alone.
        if (!error.message.isEmpty())
            message(streams, error.message);
        code = error.code;
    } catch (const std::bad_alloc &) {
        // Writes the line made beforehand, since building a message could run out of memory again.
        // troubleCode is 2 by now if diff was running, else 1.
        streams.err.write(outOfMemoryLine());
        code = troubleCode;
    }
    // Also done after a failure, so that what was printed before it still comes out. A failed
    // flush overrides even a status of 0, and comes before that of stderr because its message goes
    // there.
    if (!streams.out.flush()) {
        message(streams, QStringLiteral("cannot write the standard output: %1").arg(streams.out.errorString()));
        code = troubleCode;
    }
    // There is nowhere left to tell of this failure, so only the status shows it.
    if (!streams.err.flush())
        code = troubleCode;
    std::set_terminate(before);
    // troubleCode ends with this call, so the pointer to it must not outlive it.
    failureCode = nullptr;
    return code;
}

} // namespace orvanta::cli
