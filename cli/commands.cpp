// orvanta-cli's commands: one function each, found through the command table, with the
// arguments, the file they read and the file they write handled once for all of them.

#include "codepage.h"
#include "commandline.h"
#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationlock.h"
#include "configurationsave.h"
#include "changeapplication.h"
#include "csvtext.h"
#include "rowalignment.h"
#include "savesession.h"
#include "sections.h"
#include "xmlcharacters.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

namespace orvanta::cli {
namespace {

// Statuses shared by the commands other than diff. Refused covers check's findings, a save that
// would lose something, conflicts met by apply, and a data code that stands more than once for
// set; in these cases nothing was written by that save.
enum Exit { Done = 0, Failed = 1, Usage = 2, Refused = 3 };
// diff answers as diff(1) does.
enum DiffExit { Equal = 0, Different = 1, Trouble = 2 };

// The longest text the picker's boxes take (QLineEdit's own limit); the CLI takes no more.
constexpr qsizetype kMaxValueLength = 32767;

// Carries an exit status and its message from wherever a command gives up to run(), which catches
// it, prints the message and returns the code. An empty message means that the reason was told
// already and that run() prints nothing more.
struct CliError
{
    int code;
    QString message;
};

// Leaves by an exception, so the locals on the way out, a WriteSession among them, are destroyed
// in order. Callers count on its not returning: sectionArgument, for one, has no return after its
// last line.
[[noreturn]] void fail(int code, const QString &message)
{
    throw CliError{code, message};
}

// Decodes as UTF-8, where QLatin1String would turn a letter outside ASCII into one character per
// byte.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// --- The command table ------------------------------------------------------------------

enum OptionSet : unsigned {
    // A bit stands for a group of options. runCommand registers a group with the parser when the
    // command's `options` has its bit, so an option that belongs to another command is an unknown
    // option and a usage error.
    OutputOption = 1u << 0,
    // Marks a command as one that writes: besides the two options it brings --format text or json,
    // makes Invocation::json() possible and adds kWritesWhere to the command's help.
    WriteOptions = 1u << 1, // --force, --dry-run
    // For add, where --after takes a row number. AfterCodeOption registers an option of the same
    // name that takes a data code, so a command may have one of the two bits but not both.
    AfterOption = 1u << 2,
    // This bit and DiffFormat register the same --format option as WriteOptions does; which of
    // them is set picks the help text, and the values are checked in the commands themselves.
    ListFormat = 1u << 3,
    DiffFormat = 1u << 4,
    FieldOptions = 1u << 5, // --code, --name, --dictionary
    ValueOptions = 1u << 6, // --name, --dictionary
    AfterCodeOption = 1u << 7,
    CsvOptions = 1u << 8, // --delimiter, --formulas
};

// Declared ahead because CommandFunction names it in the table's type, while Invocation in turn
// refers to a Command.
struct Invocation;
using CommandFunction = int (*)(Invocation &);

// A row of kCommands, filled by position: a member added or moved here shifts the values in all
// the rows below.
struct Command
{
    const char *name;
    const char *synopsis;
    const char *summary;
    const char *description;
    // Bounds on the positional arguments after the command's name. runCommand checks them before
    // it calls `run`, which is what lets a command with a minimum of 3 use arguments.at(2) without
    // a test; an argument between minimum and maximum needs value() or a size check.
    int minArguments, maxArguments;
    unsigned options;
    bool diffExits; // usage errors exit with diff's 2, as every trouble does
    // Called with options and argument count already checked. It returns the exit status, or
    // leaves through fail().
    CommandFunction run;
};

// Declared before the table, which takes their addresses; the bodies need WriteSession and the
// other helpers that come further down.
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

// Text common to the writing commands, kept once; commandHelp puts it after the command's own
// description.
const char kWritesWhere[] =
    "FILE is written in place, under its lock FILE.lock; -o PATH writes PATH instead, -o - the standard output. "
    "A FILE of - is read from the standard input and written to the standard output. "
    "When the save would lose what 'check' reports for the section, nothing is written and the exit status is 3; "
    "--force writes all the same, telling the losses as warnings. --dry-run prints the change as 'diff' does and writes nothing. "
    "A save that would write the bytes FILE holds leaves FILE untouched. --format json prints "
    "{\"file\": the absolute path written, \"changed\": true or false, \"differences\": diff's JSON of before and after}; "
    "with --dry-run, what a write would do, writing nothing.";

// The order here is the order of the general help. A new command needs a row here and a function
// declared above; its option bits and argument bounds are then enforced by runCommand with no
// further code.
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
    {"export", "FILE SECTION", "write a section as CSV",
     "Writes the fields of SECTION as CSV (RFC 4180, UTF-8 with a byte-order mark, CR LF) with the header "
     "code,name (code,name,dictionary for main), to the standard output or, atomically, to -o PATH. "
     "--delimiter ';' writes what a spreadsheet with Russian regional settings opens in columns. A cell that begins "
     "with =, +, -, @, TAB or CR is written as it is, told once on stderr, since a spreadsheet may run it as a "
     "formula; --formulas=quote writes such cells behind a ', which import takes off again (as it does the first of "
     "two ' a cell begins with, which export writes for a value that begins with ' before such a character).",
     2, 2, OutputOption | CsvOptions, false, exportCommand},
    {"diff", "A B [SECTION]", "compare the fields of two files",
     "Lists per section the fields added, removed, changed and moved from A to B, rows counted from 1. "
     "Exit 0 when they are equal, 1 when they differ, 2 on trouble.",
     2, 3, DiffFormat, true, diffCommand},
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
    {"import", "FILE SECTION CSV", "replace the fields of a section with a CSV's rows",
     "Replaces the fields of SECTION with the rows of CSV, as export writes it, or as a spreadsheet saves it: "
     "cells between commas, semicolons or TABs, as the header line has them; UTF-8 with or without a byte-order "
     "mark, or code page 1251 when the text is not UTF-8; CR LF or LF line ends. A value holding a character "
     "outside code page 1251, a control character other than TAB, CR and LF, or a byte-order mark, or longer "
     "than 32767 characters, and a row without a data code, are refused, naming the row and column; so is a "
     "UTF-16 text; nothing is written then. An empty cell stays empty, so that export and import give the file "
     "back byte for byte, but for an empty last value (the name; in the main form the dictionary) of a row "
     "that another row follows: a save writes \"***\" there, or the section would end at it; a ' that export "
     "put before a formula is taken off. A FILE that does not exist starts a new configuration, told on stderr; "
     "a CSV of - is read from the standard input.",
     3, 3, OutputOption | WriteOptions, false, importCommand},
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

// Compares the whole name, case included, and takes no abbreviation. The pointer refers to the
// static table, so the Invocation may keep a reference to it; nullptr stands for an unknown
// command.
const Command *commandNamed(const QString &name)
{
    for (const Command &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

QString generalHelp()
{
    QString help = text("Usage: orvanta-cli COMMAND [OPTIONS] ARGUMENTS\n"
                        "Lists and edits the fields of a Brisvane configuration file (Config.xml).\n\nCommands:\n");
    for (const Command &command : kCommands) {
        // The column is 46 wide and leftJustified pads without cutting. The longest call now,
        // add's with 41 characters, leaves five blanks before its summary; one of 46 or more would
        // run into it.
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
    QString out, line;
    for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word: with 70 characters on the line a word of 7 still
        // fits (70 + 1 + 7 = 78) and one of 8 starts a new line. A word longer than 78 is not
        // split and gets a line to itself.
        if (!line.isEmpty() && line.size() + 1 + word.size() > 78) {
            out += line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line has not been added by the loop, since a line goes out when the next word does
    // not fit.
    return out + line + u'\n';
}

// The usage, what the command does, then the options as QCommandLineParser lists them.
QString commandHelp(const Command &command, const QString &parserHelp)
{
    QString help = QStringLiteral("Usage: orvanta-cli %1 [OPTIONS] %2\n")
            .arg(QLatin1String(command.name), QLatin1String(command.synopsis));
    QString summary = QString::fromUtf8(command.summary);
    // Makes a sentence of the table's lower-case summary: "delete a field" becomes "Delete a
    // field". It needs a summary of at least one character.
    summary[0] = summary.at(0).toUpper();
    help += summary + QStringLiteral(".\n\n") + wrapped(QString::fromUtf8(command.description));
    if (command.options & WriteOptions)
        help += u'\n' + wrapped(QString::fromUtf8(kWritesWhere));
    // The parser's own help starts with a usage line that knows nothing of the commands, so it is
    // cut off and the text from the list of options on is kept. When the heading is not found, the
    // help goes without that list.
    const qsizetype options = parserHelp.indexOf(QLatin1String("Options:"));
    if (options >= 0)
        help += u'\n' + parserHelp.mid(options);
    return help;
}

// --- Arguments -------------------------------------------------------------------------

struct Invocation
{
    // Both references must outlive the invocation: the command lies in the static table and the
    // streams belong to the caller of run().
    Invocation(const Command &c, Streams &s) : command(c), streams(s) {}

    const Command &command;
    QStringList arguments; // the positional ones, after the command
    Streams &streams;
    // Empty when -o was not given or the command does not take it. Commands fall back with
    // value_or: the writing ones to FILE, export to the standard output.
    std::optional<QString> output;
    // `after` holds a row number for add and a data code for set, as text either way; the command
    // that reads it converts and checks it. An option given an empty value is set to an empty
    // string, which differs from one not given.
    std::optional<QString> after, format, code, name, dictionary, delimiter, formulas;
    bool force = false;
    bool dryRun = false;

    // The two values are both 2 today; keeping them apart lets diff's statuses follow diff(1)
    // whatever the others do.
    int usageCode() const { return command.diffExits ? int(Trouble) : int(Usage); }
    // False for list and diff even with --format json: they lack WriteOptions and look at `format`
    // themselves. An option not given compares unequal to "json".
    bool json() const { return command.options & WriteOptions && format == u"json"; }
    [[noreturn]] void usage(const QString &message) const
    {
        fail(usageCode(), QStringLiteral("%1; see orvanta-cli %2 --help").arg(message, QLatin1String(command.name)));
    }
};

// Takes the names exactly as written here. An unknown one ends in usage(), which does not return,
// so a Section that comes back is a real one.
Section sectionArgument(const Invocation &invocation, const QString &name)
{
    static const struct { const char *name; Section section; } names[] = {
        {"main", Section::MainForm}, {"journal", Section::Journal}, {"additional", Section::Additional},
    };
    for (const auto &n : names) {
        if (name == QLatin1String(n.name))
            return n.section;
    }
    invocation.usage(QStringLiteral("unknown section '%1': main, journal or additional").arg(name));
}

// The reverse of sectionArgument's table. The names are also the keys of diff's JSON, which
// changesOf looks up through this function, so a name changed here makes JSON printed before
// unreadable to apply.
const char *sectionName(Section section)
{
    switch (section) {
    case Section::MainForm: return "main";
    case Section::Journal: return "journal";
    case Section::Additional: return "additional";
    }
    return "";
}

// A field has two or three values; a third one is the dictionary. Listing, CSV, JSON and argument
// checks go by this instead of naming the main form.
bool hasDictionary(Section section)
{
    return sectionFormat(section).valuesPerField > 2;
}

// Plain decimal digits: no sign, no blank, no leading zero, no digit of another script.
qsizetype rowArgument(const Invocation &invocation, const QString &value, qsizetype first, qsizetype last,
                      const QString &what)
{
    // "0" and "12" pass; an empty text, "+3", " 3" and "007" do not. The explicit range '0' to '9'
    // matters because QChar::isDigit would also take the digits of other scripts.
    const bool digits = !value.isEmpty() && (value.size() == 1 || value.front() != u'0')
            && std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        invocation.usage(QStringLiteral("%1 '%2' is not a row number (plain decimal digits)").arg(what, value));
    bool ok = false;
    // A number too long for 64 bits leaves `ok` false and is told as out of range, with the same
    // message as one past the last row.
    const qlonglong row = value.toLongLong(&ok);
    if (!ok || row < first || row > last)
        invocation.usage(QStringLiteral("%1 %2 is out of range (%3 to %4)").arg(what, value).arg(first).arg(last));
    return qsizetype(row);
}

// Why the picker would not take `value`, or nothing.
QString refusedValue(const QString &value)
{
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    if (value.size() > kMaxValueLength)
        return QStringLiteral("%1 characters, more than the %2 the field picker takes").arg(value.size()).arg(kMaxValueLength);
    // The text is tested as a whole first; the loop below runs just for a text that failed, to
    // name the first character at fault.
    if (fitsCp1251(value))
        return {};
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (!fitsCp1251(QStringView(value).mid(i, 1))) {
            // A character outside the basic plane is stored as two halves. Joining them gives its
            // real number: the message says U+1F600 and not U+D83D, the first half.
            const char32_t c = value.at(i).isHighSurrogate() && i + 1 < value.size()
                    ? QChar::surrogateToUcs4(value.at(i), value.at(i + 1)) : char32_t(value.at(i).unicode());
            return QStringLiteral("character U+%1 is not in code page 1251")
                    .arg(QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
        }
    }
    return {};
}

// Why an XML file cannot hold `value`, or nothing.
QString controlCharacterIn(QStringView value)
{
    // Goes unit by unit and stops at the first that XML does not allow. Its text suits an
    // argument; csvRows makes the same test with a message that names the cell.
    for (const QChar c : value) {
        if (!isXmlCharacter(c.unicode()))
            return QStringLiteral("control character U+%1 cannot stand in an XML file")
                    .arg(QStringLiteral("%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper());
    }
    return {};
}

// Turns text from the command line into the code page 1251 bytes that a DictFieldRow holds. A
// refusal here is a usage error with status 2, while the same value in a CSV or in diff's JSON
// fails with 1. An empty value passes; the callers decide what it means.
QByteArray valueArgument(const Invocation &invocation, const QString &value, const char *what)
{
    QString refused = controlCharacterIn(value);
    if (refused.isEmpty())
        refused = refusedValue(value);
    if (!refused.isEmpty())
        invocation.usage(QStringLiteral("the %1: %2").arg(QLatin1String(what), refused));
    return toCp1251(value);
}

// The arguments whose text does not give back the bytes they were given as, with those bytes.
QHash<QString, QByteArray> &misreadArguments()
{
    // Filled by run() before the command starts and read by absolutePath, the one place where a
    // text becomes a file name. Keyed by the text, since that is all the commands pass around.
    static QHash<QString, QByteArray> arguments;
    return arguments;
}

// "cfg\xFF.xml": what is not ASCII shown as its bytes, since it cannot be shown as text.
QString shownBytes(const QByteArray &bytes)
{
    QString shown;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        // Printable ASCII stands as it is, the rest as two upper-case hex digits: the byte 0x0A
        // becomes \x0A, the padding keeping the length the same for small values.
        if (b >= 0x20 && b < 0x7F)
            shown.append(QLatin1Char(c));
        else
            shown += QStringLiteral("\\x") + QString::number(b, 16).rightJustified(2, u'0').toUpper();
    }
    return shown;
}

QString absolutePath(const QString &path)
{
    // Usage has the same value as diff's Trouble, so these refusals exit with 2 whatever the
    // command is.
    if (path.isEmpty())
        fail(Usage, QStringLiteral("an empty file name"));
    // Must come before the path is used: the text may name another file that does exist, and that
    // one would be read or overwritten in its place.
    const auto misread = misreadArguments().constFind(path);
    if (misread != misreadArguments().cend()) {
        QString shown = shownBytes(*misread);
        // The bytes cannot go through QFileInfo, so a relative name is made absolute by hand.
        if (!misread->startsWith('/'))
            shown = QDir::currentPath() + u'/' + shown;
        fail(Usage, QStringLiteral("the file name %1 is not valid in the system's encoding").arg(shown));
    }
    // Symbolic links are not resolved, so a link and the file it points to are two paths wherever
    // commitRows and wouldChange compare them.
    return QFileInfo(path).absoluteFilePath();
}

// A path as a message names it: with the system's own separators.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// --- Output ----------------------------------------------------------------------------

void print(Streams &streams, QByteArrayView bytes)
{
    // Whether the write worked is not looked at here. run() flushes the stream at the end, and a
    // failure then changes the exit status.
    streams.out.write(bytes);
}

void message(Streams &streams, const QString &line)
{
    streams.err.write(QStringLiteral("orvanta-cli: %1\n").arg(line).toUtf8());
}

// Keeps one field on one line: backslash, TAB, CR and LF inside a value are written escaped.
// These are the same bytes in code page 1251, so a listing is escaped first and converted whole.
void appendListValue(QByteArray &out, const QByteArray &value)
{
    // A value without these four characters, the usual case, is appended whole. Otherwise a TAB
    // becomes \t, and a backslash followed by the letter t becomes \\t, so the two stay distinct
    // and a reader can undo the escaping.
    const auto special = [](char c) { return c == '\\' || c == '\t' || c == '\r' || c == '\n'; };
    if (std::none_of(value.cbegin(), value.cend(), special)) {
        out.append(value);
        return;
    }
    for (const char c : value) {
        switch (c) {
        case '\\': out.append("\\\\"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        default: out.append(c);
        }
    }
}

// Ends without a line feed, because appendDifferences adds more text after it; whoever calls it
// ends the line.
void appendListLine(QByteArray &out, const DictFieldRow &row, bool dictionary)
{
    appendListValue(out, row.dataCode);
    out.append('\t');
    appendListValue(out, row.name);
    if (dictionary) {
        out.append('\t');
        appendListValue(out, row.dictionary);
    }
}

// A JSON string of code page 1251 bytes, escaped as RFC 8259 asks; the quote, the backslash and
// the control characters are the same bytes in UTF-8. QJsonDocument would build a tree of every
// field first, which took nearly four times as long as the whole listing.
void appendJsonString(QByteArray &out, const QByteArray &value)
{
    out.append('"');
    // The cast to uchar matters: where char is signed, Cyrillic letters in code page 1251 are
    // negative and would count as control characters.
    const auto special = [](char c) { return c == '"' || c == '\\' || uchar(c) < 0x20; };
    if (std::none_of(value.cbegin(), value.cend(), special)) {
        out.append(value).append('"');
        return;
    }
    for (const char c : value) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (uchar(c) < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00").append(hex[uchar(c) >> 4]).append(hex[uchar(c) & 15]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// Serves twice: csvOf writes it with its own delimiter, and csvRows splits it at the commas to get
// the column names that an imported file must have.
QByteArray csvHeader(Section section)
{
    return hasDictionary(section) ? QByteArray("code,name,dictionary") : QByteArray("code,name");
}

// A spreadsheet runs a cell that begins with one of these as a formula.
bool beginsAsFormula(QByteArrayView cell)
{
    return !cell.isEmpty() && QByteArrayView("=+-@\t\r").contains(cell.front());
}

// A leading ' keeps a spreadsheet from running a cell; import takes it off again where it stands
// before what would run or before another ', so that a value that begins with ' comes back too.
bool beginsWithFormulaQuote(QByteArrayView cell)
{
    // Export puts a ' before such a value and import takes one off when this is true of a cell, so
    // the two must share this test. The value '=1 goes out as ''=1 and comes back as '=1; 'abc and
    // a lone ' are left alone both ways.
    return cell.size() > 1 && cell.front() == '\'' && (beginsAsFormula(cell.sliced(1)) || cell.at(1) == '\'');
}

// The defaults give the plain form that list --format csv prints.
struct CsvForm
{
    char delimiter = ',';
    bool quoteFormulas = false;
};

// The section as CSV, in code page 1251. `*formula` is set to the place of the first cell that a
// spreadsheet may run, when it is left as it is.
QByteArray csvOf(Section section, const SectionRows &rows, const CsvForm &form = {}, QString *formula = nullptr)
{
    QByteArray header = csvHeader(section);
    // A plain replacement will do, since the column names hold no comma of their own.
    header.replace(',', form.delimiter);
    QByteArray out = header + csv::kRecordEnd.toByteArray();
    const int values = hasDictionary(section) ? 3 : 2;
    QByteArray quoted;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < values; ++c) {
            if (c)
                out.append(form.delimiter);
            const QByteArray &value = rows.at(r).value(c);
            const bool formulaLike = beginsAsFormula(value);
            // The first half applies whether or not formulas are to be quoted: import strips a
            // leading ' in any case, so a value like '=1 written as it is would come back as =1.
            if (beginsWithFormulaQuote(value) || (formulaLike && form.quoteFormulas)) {
                quoted = '\'' + value;
                csv::appendField(out, quoted, form.delimiter);
                continue;
            }
            // The place counts as a spreadsheet shows it: the header is row 1, so the name of the
            // first field (r = 0, c = 1) is row 2, column 2. The test for an empty text keeps the
            // first place found.
            if (formulaLike && formula && formula->isEmpty())
                *formula = QStringLiteral("row %1, column %2").arg(r + 2).arg(c + 1);
            csv::appendField(out, value, form.delimiter);
        }
        out.append(csv::kRecordEnd);
    }
    return out;
}

// The keys are those that changesOf reads back in apply. Qt's JSON holds text, so the values are
// converted here, while appendJsonString works on the bytes.
QJsonObject jsonOf(const DictFieldRow &row, bool dictionary)
{
    QJsonObject object{{QStringLiteral("code"), fromCp1251(row.dataCode)}, {QStringLiteral("name"), fromCp1251(row.name)}};
    if (dictionary)
        object.insert(QStringLiteral("dictionary"), fromCp1251(row.dictionary));
    return object;
}

// --- Reading ---------------------------------------------------------------------------

// "orvanta-cli: out of memory while working on PATH\n" for the file read last, made before the
// memory runs out: telling it then needs no more.
QByteArray &outOfMemoryLine()
{
    // Set to its general form by run() and to one naming the file by readSource. It is used both
    // by run()'s own handler and by endOnOutOfMemory, which must not allocate.
    static QByteArray line = "orvanta-cli: out of memory\n";
    return line;
}

// A file as a command read it.
struct Source
{
    QString label;    // the absolute path with the system's separators, or <stdin>
    QString path;     // the absolute path; empty for the standard input
    // Left empty by commands that write no file; wouldChange, the loss check and check itself need
    // it filled, and so ask readSource to keep it.
    QByteArray bytes; // kept only where a save must compare them
    ConfigurationFile file;
    // True when FILE did not exist and the command may start one. `file` then comes from parsing
    // no bytes at all, and `path` still says where the new file goes.
    bool isNew = false;
};

QByteArray readStandardInput(Streams &streams)
{
    if (streams.inClosed)
        fail(Failed, QStringLiteral("cannot read the standard input: it is closed"));
    // Read with the C library: QFile on a pipe as stdin fails on Windows.
    QByteArray bytes;
    char piece[64 * 1024];
    // Cleared so that a value left by an earlier call is not reported as this read's error; when
    // the C library sets none, the message falls back to EIO.
    errno = 0;
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, streams.in)) > 0;) {
        // Tested before the piece is added, so that no more than kMaxSize bytes are held however
        // long the input runs on.
        if (bytes.size() + qsizetype(n) > ConfigurationFile::kMaxSize)
            fail(Failed, QStringLiteral("cannot read the standard input: too large to read"));
        bytes.append(piece, qsizetype(n));
    }
    // fread returns 0 at the end and on an error alike. Without this test an input that broke off
    // would be taken for a complete one.
    if (std::ferror(streams.in))
        fail(Failed, QStringLiteral("cannot read the standard input: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
    return bytes;
}

// `given` read and parsed; a missing file is a new configuration when `mayBeNew`. A file that is
// not well-formed is an error with its place: a save over it would lose it.
Source readSource(Streams &streams, const QString &given, bool mayBeNew, bool keepBytes, int failCode,
                  const QString &nothingWritten = {})
{
    Source source;
    QByteArray bytes;
    if (given == u'-') {
        source.label = QStringLiteral("<stdin>");
        bytes = readStandardInput(streams);
    } else {
        source.path = absolutePath(given);
        source.label = shownPath(source.path);
        // Set before the file is read, since reading and parsing are where memory is most likely
        // to run out.
        outOfMemoryLine() = QStringLiteral("orvanta-cli: out of memory while working on %1\n").arg(source.label).toUtf8();
        const QFileInfo info(source.path);
        // exists() follows a symbolic link, so it is false for one whose target is gone. The
        // second test keeps such a link from counting as a missing file: it goes on to the read,
        // which reports it.
        if (mayBeNew && !info.exists() && !info.isSymLink()) {
            source.isNew = true;
        } else {
            QString error;
            // Opens the file by `label`, the path with the system's separators, so the label must
            // stay a name that the system can open and not become a mere description.
            if (!ConfigurationFile::readBytes(source.label, &bytes, &error))
                fail(failCode, QStringLiteral("cannot read %1").arg(error));
        }
    }
    try {
        // Parses an empty array for a new configuration, so the rest of the program has a
        // ConfigurationFile to work on in either case.
        source.file = ConfigurationFile::fromBytes(bytes);
    } catch (const std::bad_alloc &) {
        // Caught here and not in run() because the file and its size are known here, and because
        // `failCode` gives diff its own status.
        fail(failCode, QStringLiteral("cannot read %1: out of memory while reading its %2 bytes").arg(source.label).arg(bytes.size()));
    }
    // Moved after the parse, which reads the bytes, and after the handler above, which tells their
    // number.
    if (keepBytes)
        source.bytes = std::move(bytes);
    // The parser's own words for it would read as a fault of the file.
    if (source.file.isMalformed() && source.file.errorStatus() == XmlParseStatus::OutOfMemory)
        fail(failCode, QStringLiteral("cannot read %1: out of memory while reading it").arg(source.label));
    if (source.file.isMalformed()) {
        const TextPlace place = source.file.errorPlace();
        // The place goes out as a line of its own in the form compilers use. fail() then adds
        // `nothingWritten`, which is empty for commands that just read, so that nothing more is
        // printed for them.
        message(streams, QStringLiteral("%1:%2:%3: error: %4").arg(source.label).arg(place.line).arg(place.column)
                                 .arg(QString::fromLatin1(source.file.errorReason())));
        fail(failCode, nothingWritten);
    }
    // A zero byte is told on stderr but is no failure: the command goes on with the text before it
    // and its exit status is not touched.
    if (source.file.isCutShort()) {
        const TextPlace place = source.file.placeOf(source.file.zeroByteAt());
        message(streams, QStringLiteral("%1:%2:%3: error: zero byte: the text ends here and is read as far as that "
                                        "(Error file)")
                                 .arg(source.label).arg(place.line).arg(place.column));
    }
    return source;
}

QByteArray checkLines(const Source &source, const QVector<CheckFinding> &findings, const QString &prefix)
{
    // The findings come in the order of the text, so one pass counts the lines of them all.
    TextPlaceCounter places(source.file.text());
    QByteArray out;
    for (const CheckFinding &finding : findings) {
        const TextPlace place = places.placeOf(finding.offset);
        // Gives FILE:LINE:COLUMN: what. check passes an empty prefix for its standard output; a
        // refused or forced save passes the program's name, with "warning: " added when forced,
        // for stderr.
        out.append(QStringLiteral("%1%2:%3:%4: %5\n").arg(prefix, source.label).arg(place.line).arg(place.column)
                           .arg(finding.what).toUtf8());
    }
    return out;
}

// --- Differences -----------------------------------------------------------------------

// One section's differences, one a line: "SECTION: added ROW: values", "removed ROW", "moved
// FROM -> TO", and "changed ROW" followed by "into ROW" with the new values; values as list
// prints them, rows from 1.
void appendDifferences(QByteArray &out, Section section, const SectionRows &a, const SectionRows &b,
                       const QVector<RowChange> &changes)
{
    const bool dictionary = hasDictionary(section);
    const QByteArray name = sectionName(section);
    // In a change `from` is an index into `a` and `to` one into `b`, both from 0; the printed rows
    // are one higher. The text stays in code page 1251 and the caller converts it whole, so the
    // words added here must be ASCII.
    for (const RowChange &change : changes) {
        out.append(name).append(": ");
        switch (change.kind) {
        case RowChange::Added:
            out.append("added ").append(QByteArray::number(change.to + 1)).append(": ");
            appendListLine(out, b.at(change.to), dictionary);
            break;
        case RowChange::Removed:
            out.append("removed ").append(QByteArray::number(change.from + 1)).append(": ");
            appendListLine(out, a.at(change.from), dictionary);
            break;
        case RowChange::Moved:
            out.append("moved ").append(QByteArray::number(change.from + 1)).append(" -> ")
                    .append(QByteArray::number(change.to + 1)).append(": ");
            appendListLine(out, b.at(change.to), dictionary);
            break;
        case RowChange::Changed:
            out.append("changed ").append(QByteArray::number(change.from + 1)).append(": ");
            appendListLine(out, a.at(change.from), dictionary);
            // A changed field takes two lines, old values then new, and the second repeats the
            // section so that each line can be read alone: "main: changed 3: ..." then "main: into
            // 4: ...".
            out.append('\n').append(name).append(": into ").append(QByteArray::number(change.to + 1)).append(": ");
            appendListLine(out, b.at(change.to), dictionary);
            break;
        }
        out.append('\n');
    }
}

QJsonObject jsonDifferences(Section section, const SectionRows &a, const SectionRows &b, const QVector<RowChange> &changes)
{
    const bool dictionary = hasDictionary(section);
    // Where apply puts an added or moved field: after the field of this code.
    const auto codeBefore = [&](qsizetype row) { return row ? QJsonValue(fromCp1251(b.at(row - 1).dataCode)) : QJsonValue(); };
    QJsonArray added, removed, changed, moved;
    for (const RowChange &change : changes) {
        switch (change.kind) {
        case RowChange::Added:
            // For a field at index 3 of `b` this gives row 4 and, as "after", the data code at
            // index 2. For the first field "after" is JSON null, which apply reads as placing it
            // first.
            added.append(QJsonObject{{QStringLiteral("row"), change.to + 1}, {QStringLiteral("field"), jsonOf(b.at(change.to), dictionary)},
                                     {QStringLiteral("after"), codeBefore(change.to)}});
            break;
        case RowChange::Removed:
            removed.append(QJsonObject{{QStringLiteral("row"), change.from + 1}, {QStringLiteral("field"), jsonOf(a.at(change.from), dictionary)}});
            break;
        case RowChange::Moved:
            moved.append(QJsonObject{{QStringLiteral("from"), change.from + 1}, {QStringLiteral("to"), change.to + 1},
                                     {QStringLiteral("field"), jsonOf(b.at(change.to), dictionary)},
                                     {QStringLiteral("after"), codeBefore(change.to)}});
            break;
        case RowChange::Changed:
            changed.append(QJsonObject{{QStringLiteral("from"), change.from + 1}, {QStringLiteral("to"), change.to + 1},
                                       {QStringLiteral("old"), jsonOf(a.at(change.from), dictionary)},
                                       {QStringLiteral("new"), jsonOf(b.at(change.to), dictionary)}});
            break;
        }
    }
    // The four arrays are present even when empty, because changesOf refuses a section in which
    // one is missing.
    return QJsonObject{{QStringLiteral("added"), added}, {QStringLiteral("removed"), removed},
                       {QStringLiteral("changed"), changed}, {QStringLiteral("moved"), moved}};
}

// Fixes the order of the text output, and is also the list of sections that changesOf accepts. The
// order does not show in the JSON, since QJsonObject keeps its keys sorted.
const Section kListedOrder[] = {Section::MainForm, Section::Journal, Section::Additional};

// --- Writing ---------------------------------------------------------------------------

// A writing command from its lock to its commit, on the one save session: the target's lock is
// taken before the source is read, so that no other save between the reading and the commit is
// overwritten unread.
class WriteSession
{
public:
    // The initialisers build on one another: whether the output is the standard output decides the
    // target, and the target decides what the session will lock. An empty or misread path fails
    // here, before a lock is taken.
    WriteSession(Invocation &invocation, bool mayBeNew)
        : m_invocation(invocation), m_toStdout(invocation.output.value_or(invocation.arguments.at(0)) == u'-'),
          m_target(m_toStdout ? QString() : absolutePath(invocation.output.value_or(invocation.arguments.at(0)))),
          m_session(m_target)
    {
        // A dry run and a write to the standard output replace no file, so they take no lock and
        // do not wait for one.
        if (!m_toStdout && !invocation.dryRun && !m_session.lock(waitUpTo(ConfigurationLock::kWaitMs)))
            fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(m_target), m_session.result().errorString));
        const QString nothing = m_toStdout ? QString() : QStringLiteral("nothing written to %1").arg(shownPath(m_target));
        // Asks for the bytes to be kept, for the check of losses and for comparing with what a
        // save would write. `nothing` is told after a parse error, so that the user knows the
        // target was left alone.
        m_source = readSource(invocation.streams, invocation.arguments.at(0), mayBeNew, true, Failed, nothing);
        // Hands the session the file that rows() lists and commit() builds on, so it has to come
        // before either is called.
        m_session.use(m_source.path, m_source.file, m_source.bytes);
    }

    // The reference lives as long as this session; applyCommand replaces its session between two
    // sections, after which an earlier reference must not be used.
    const Source &source() const { return m_source; }
    SectionRows rows(Section section) const { return m_session.listed(section); }
    // The result of the last commit that wrote or meant to write the file.
    const SaveResult &lastSave() const { return m_session.result(); }

    // Returns Done or Refused and throws when the write fails. The printing, the check for losses
    // and the write are kept in this order so that a dry run which is then refused has still shown
    // its change.
    int commit(Section section, const SectionRows &rows)
    {
        Streams &streams = m_invocation.streams;
        if (m_invocation.dryRun && !m_invocation.json())
            printChange(section, rows);
        // What the save would lose is told, and refuses the save unless forced; written to a
        // file, the save finds it in the build it writes.
        const auto mayLose = [&](const QVector<CheckFinding> &losses) {
            // One gate for both ways of saving. It prints the losses whatever the answer; with
            // --force they are warnings and the save goes on, otherwise the message below says
            // what was not written and the caller exits with 3.
            streams.err.write(checkLines(m_source, losses, m_invocation.force ? QStringLiteral("orvanta-cli: warning: ")
                                                                               : QStringLiteral("orvanta-cli: ")));
            if (m_invocation.force)
                return true;
            message(streams, QStringLiteral("nothing written to %1: saving the %2 section would lose what is told above; "
                                            "--force writes it all the same")
                                     .arg(m_toStdout ? QStringLiteral("the standard output") : shownPath(m_target),
                                          QLatin1String(sectionName(section))));
            return false;
        };
        // A new or empty file holds nothing that a save could lose, so it is not checked.
        const bool checked = !m_source.isNew && !m_source.bytes.isEmpty();
        // Neither case goes through the session's commit, so the losses are worked out here and
        // the gate is asked directly. A dry run thus exits with 3 where the real save would.
        if (m_invocation.dryRun || m_toStdout) {
            const QVector<CheckFinding> losses = checked ? m_session.losses(section) : QVector<CheckFinding>();
            if (!losses.isEmpty() && !mayLose(losses))
                return Refused;
            // With a dry run nothing is printed at this point: printChange has shown the change,
            // or commitRows prints the JSON.
            if (m_toStdout && !m_invocation.dryRun)
                print(streams, m_session.build(section, rows));
            return Done;
        }
        // The gate is handed to the session, which asks it during the save. An empty one stands
        // for a file that needs no check.
        const SaveResult &saved = m_session.commit(section, rows, checked ? SaveSession::LossGate(mayLose)
                                                                          : SaveSession::LossGate());
        // Asked before the result is looked at, so that a refusal exits with 3 after what the gate
        // has told and is not reported as a failed write.
        if (m_session.lossesRefused())
            return Refused;
        if (!saved)
            fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(saved.targetPath), saved.errorString));
        return Done;
    }

private:
    // In diff's form, every section as the file lists it now and as it would list it after.
    void printChange(Section section, const SectionRows &rows) const
    {
        // Builds the bytes the save would write and parses them again, so what is shown is what
        // the file would list afterwards, including a difference that the saving itself makes in a
        // value.
        const ConfigurationFile after = ConfigurationFile::fromBytes(m_session.build(section, rows));
        QByteArray out;
        for (const Section s : kListedOrder) {
            // `this->` is needed because the parameter `rows` hides the method.
            const SectionRows a = this->rows(s);
            const SectionRows b = after.listedFields(s);
            appendDifferences(out, s, a, b, alignRows(a, b));
        }
        print(m_invocation.streams, fromCp1251(out).toUtf8());
    }

    // Members are initialised in this order, and m_target uses m_toStdout while m_session uses
    // m_target: moving one of them up would read a member not yet set.
    Invocation &m_invocation;
    bool m_toStdout = false;
    QString m_target;
    SaveSession m_session;
    Source m_source;
};

// A field named by its row as listed, from 1, to its index.
qsizetype listedRow(const Invocation &invocation, const SectionRows &rows, const QString &value, const QString &what)
{
    // Without this test the range in the message would be "1 to 0". The command's name serves as
    // the verb: "has no rows to delete".
    if (rows.isEmpty())
        invocation.usage(QStringLiteral("section %1 has no rows to %2")
                                 .arg(invocation.arguments.at(1), QLatin1String(invocation.command.name)));
    // Row "3" of a listing becomes index 2.
    return rowArgument(invocation, value, 1, rows.size(), what) - 1;
}

// Where a write goes, for messages.
QString writtenName(const Invocation &invocation)
{
    const QString output = invocation.output.value_or(invocation.arguments.at(0));
    return output == u'-' ? QStringLiteral("the standard output") : shownPath(absolutePath(output));
}

void printWriteJson(Invocation &invocation, bool changed, const QJsonObject &differences)
{
    // runCommand refuses --format json together with the standard output as target, so "file" is a
    // path here.
    const QJsonObject json{{QStringLiteral("file"), writtenName(invocation)}, {QStringLiteral("changed"), changed},
                           {QStringLiteral("differences"), differences}};
    print(invocation.streams, QJsonDocument(json).toJson(QJsonDocument::Indented));
}

// For --dry-run: whether the target holds other bytes than `built`, which a save would write.
bool wouldChange(const Invocation &invocation, const Source &source, const QByteArray &built)
{
    const QString target = absolutePath(invocation.output.value_or(invocation.arguments.at(0)));
    // Written in place, the bytes kept from the reading are compared and the file is not read
    // again. A new configuration counts as a change, whatever would be written.
    if (target == source.path)
        return source.isNew || built != source.bytes;
    QByteArray held;
    QString error;
    // A target that does not exist or cannot be read counts as one that would change. The order
    // matters: `held` is compared only after it was read.
    return !QFileInfo::exists(target) || !ConfigurationFile::readBytes(target, &held, &error) || held != built;
}

// How every writing command ends: `rows` committed, a new file told, and with --format json what
// the write did. Rows equal to `asRead`, written in place, are nothing to do: nothing is
// committed. With `differences` given, the JSON is handed back instead of printed.
int commitRows(Invocation &invocation, WriteSession &session, Section section, const SectionRows &rows,
               const SectionRows *asRead = nullptr, QJsonObject *differences = nullptr, bool *changedOut = nullptr)
{
    const Source &source = session.source();
    // An empty path means that FILE was the standard input, which has no place to write back to.
    // With -o the write is still in place when PATH is the file that was read.
    const bool inPlace = !source.path.isEmpty() && (!invocation.output || absolutePath(*invocation.output) == source.path);
    // Needs `asRead`, so callers choose: set, remove and apply pass it and leave a file alone when
    // the rows stay the same. The others do not, because a save can write other bytes than the
    // file holds even when the rows are equal.
    const bool nothingToDo = asRead && inPlace && !source.isNew && rows == *asRead;
    bool changed = false;
    if (!nothingToDo) {
        const int code = session.commit(section, rows);
        // A dry run without JSON has already printed its change in commit(), so there is nothing
        // left to tell.
        if (code != Done || (invocation.dryRun && !invocation.json()))
            return code;
        // In a dry run the session saved nothing and has no result to ask, so the bytes are built
        // here and compared with what the target holds.
        if (invocation.dryRun)
            changed = wouldChange(invocation, source, buildConfiguration(section, rows, source.file));
        else
            changed = invocation.output.value_or(invocation.arguments.at(0)) == u'-' || session.lastSave().changed;
        if (source.isNew && !invocation.dryRun && invocation.output.value_or(source.path) != u'-')
            message(invocation.streams, QStringLiteral("created a new configuration %1").arg(writtenName(invocation)));
    }
    // Stops before the work below, which builds and parses the file once more and aligns the rows
    // of all the sections.
    if (!invocation.json() && !differences)
        return Done;
    QJsonObject json;
    // Built again from the rows and parsed, so the differences tell what the file now lists.
    // Without a change `after` stays empty and is not read: the loop then compares each section
    // with itself.
    const ConfigurationFile after = changed ? ConfigurationFile::fromBytes(buildConfiguration(section, rows, source.file))
                                            : ConfigurationFile();
    for (const Section s : kListedOrder) {
        const SectionRows a = source.file.listedFields(s);
        const SectionRows b = changed ? after.listedFields(s) : a;
        json.insert(QLatin1String(sectionName(s)), jsonDifferences(s, a, b, alignRows(a, b)));
    }
    // A caller that gives `differences` must give `changedOut` too, as both are written here.
    // applyCommand does so to join several saves into one JSON.
    if (differences) {
        *differences = json;
        *changedOut = changed;
    } else {
        printWriteJson(invocation, changed, json);
    }
    return Done;
}

// --- The commands ----------------------------------------------------------------------

int listCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    // Section and format are settled before the file is opened, so a mistyped argument is a usage
    // error even when the file cannot be read.
    const QString format = invocation.format.value_or(QStringLiteral("tsv"));
    if (format != u"tsv" && format != u"csv" && format != u"json")
        invocation.usage(QStringLiteral("unknown format '%1': tsv, csv or json").arg(format));
    SectionRows rows;
    {
        // Lives in a block of its own: the rows are taken out and the parsed file is freed before
        // the listing is built, which holds down the peak of memory for a large file.
        const Source source = readSource(invocation.streams, invocation.arguments.at(0), false, false, Failed);
        rows = source.file.listedFields(section);
    }
    const bool dictionary = hasDictionary(section);
    QByteArray listing;
    if (format == u"csv") {
        // Default form and no place for a formula, so commas are used and no warning is told,
        // unlike in export.
        listing = csvOf(section, rows);
    } else if (format == u"json") {
        listing.append('[');
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // The comma goes before each object but the first, so none is left over at the end.
            // Two fields give "[", two lines with an object each, and "]"; a section without
            // fields gives "[]" on one line.
            listing.append(i ? ",\n{\"code\":" : "\n{\"code\":");
            appendJsonString(listing, rows.at(i).dataCode);
            listing.append(",\"name\":");
            appendJsonString(listing, rows.at(i).name);
            if (dictionary) {
                listing.append(",\"dictionary\":");
                appendJsonString(listing, rows.at(i).dictionary);
            }
            listing.append('}');
        }
        listing.append(rows.isEmpty() ? "]\n" : "\n]\n");
    } else {
        for (const DictFieldRow &row : rows) {
            appendListLine(listing, row, dictionary);
            listing.append('\n');
        }
    }
    // Frees the rows before the conversion below, which needs room for the listing in three forms:
    // bytes, text and UTF-8.
    rows.clear();
    print(invocation.streams, fromCp1251(listing).toUtf8());
    return Done;
}

int checkCommand(Invocation &invocation)
{
    // Keeps the bytes, because the check compares what a save would write with them.
    const Source source = readSource(invocation.streams, invocation.arguments.at(0), false, true, Failed);
    const QVector<CheckFinding> findings = checkConfiguration(source.bytes, source.file);
    print(invocation.streams, checkLines(source, findings, QString()));
    // Findings are this command's answer and no failure, yet they exit with 3, so that a script
    // can tell a file a save would change from an unreadable one, which exits with 1.
    return findings.isEmpty() ? Done : Refused;
}

CsvForm csvFormArguments(const Invocation &invocation)
{
    CsvForm form;
    if (invocation.delimiter) {
        const QString &d = *invocation.delimiter;
        // The word "tab" is there for shells in which the character itself is hard to type; both
        // give the same delimiter.
        if (d == u"," || d == u";" || d == u"\t" || d == u"tab")
            form.delimiter = d == u"tab" ? '\t' : char(d.at(0).unicode());
        else
            invocation.usage(QStringLiteral("unknown delimiter '%1': ',', ';' or tab").arg(d));
    }
    if (invocation.formulas) {
        if (*invocation.formulas != u"keep" && *invocation.formulas != u"quote")
            invocation.usage(QStringLiteral("unknown --formulas '%1': keep or quote").arg(*invocation.formulas));
        form.quoteFormulas = *invocation.formulas == u"quote";
    }
    return form;
}

int exportCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    const CsvForm form = csvFormArguments(invocation);
    QByteArray text;
    // Stays empty unless csvOf meets a cell that it leaves as a possible formula; with
    // --formulas=quote such cells are quoted and no place is recorded.
    QString formula;
    QString label;
    {
        // As in listCommand, the file is freed at the end of the block. The label is copied out
        // first because the warning below names the file.
        const Source source = readSource(invocation.streams, invocation.arguments.at(0), false, false, Failed);
        text = csvOf(section, source.file.listedFields(section), form, &formula);
        label = source.label;
    }
    // A warning on stderr that leaves the exit status and the CSV itself untouched.
    if (!formula.isEmpty())
        message(invocation.streams, QStringLiteral("warning: %1: %2 begins with =, +, -, @, TAB or CR, which a spreadsheet may run "
                                                   "as a formula; --formulas=quote writes such cells behind a '")
                                            .arg(label, formula));
    text = fromCp1251(text).toUtf8();
    // The byte-order mark tells a spreadsheet that the text is UTF-8.
    const QByteArrayView mark = "\xEF\xBB\xBF";
    const QString output = invocation.output.value_or(QStringLiteral("-"));
    if (output == u'-') {
        print(invocation.streams, mark);
        print(invocation.streams, text);
        return Done;
    }
    const QString target = absolutePath(output);
    // The callback hands over the mark, then the text; && stops after the first part that cannot
    // be written, and the failure comes back in the result.
    const SaveResult written = replaceFile(target, [&](const TextDrain &drain) { return drain(mark) && drain(text); });
    if (!written)
        fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(target), written.errorString));
    return Done;
}

int diffCommand(Invocation &invocation)
{
    const QString format = invocation.format.value_or(QStringLiteral("text"));
    if (format != u"text" && format != u"json")
        invocation.usage(QStringLiteral("unknown format '%1': text or json").arg(format));
    QVector<Section> sections(std::begin(kListedOrder), std::end(kListedOrder));
    if (invocation.arguments.size() > 2)
        sections = {sectionArgument(invocation, invocation.arguments.at(2))};
    // The standard input can be read once; the second reading would find it at its end and compare
    // with an empty file.
    if (invocation.arguments.at(0) == u'-' && invocation.arguments.at(1) == u'-')
        invocation.usage(QStringLiteral("only one of A and B can be the standard input"));
    // Failures pass Trouble, since the usual 1 would tell a script that the files differ.
    const Source a = readSource(invocation.streams, invocation.arguments.at(0), false, false, Trouble);
    const Source b = readSource(invocation.streams, invocation.arguments.at(1), false, false, Trouble);
    bool differ = false;
    QByteArray out;
    QJsonObject json;
    for (const Section section : sections) {
        const SectionRows ra = a.file.listedFields(section);
        const SectionRows rb = b.file.listedFields(section);
        const QVector<RowChange> changes = alignRows(ra, rb);
        // Taken from the changes and not from the printed text, so both formats give the same exit
        // status.
        differ = differ || !changes.isEmpty();
        if (format == u"json")
            json.insert(QLatin1String(sectionName(section)), jsonDifferences(section, ra, rb, changes));
        else
            appendDifferences(out, section, ra, rb, changes);
    }
    // Equal files still print JSON, with empty arrays for the sections compared, which apply
    // accepts as a change with no steps; the text form prints nothing for them.
    if (format == u"json")
        print(invocation.streams, QJsonDocument(json).toJson(QJsonDocument::Indented));
    else
        print(invocation.streams, fromCp1251(out).toUtf8());
    return differ ? Different : Equal;
}

int addCommand(Invocation &invocation)
{
    const QStringList &args = invocation.arguments;
    const Section section = sectionArgument(invocation, args.at(1));
    DictFieldRow field;
    field.dataCode = valueArgument(invocation, args.at(2), "data code");
    // QStringList::value gives an empty string for an argument left out, so a missing NAME and an
    // empty one take the same way to "***" below.
    field.name = valueArgument(invocation, args.value(3), "name");
    field.dictionary = valueArgument(invocation, args.value(4), "dictionary");
    if (field.dataCode.isEmpty())
        invocation.usage(QStringLiteral("the data code is empty"));
    // Goes by the number of arguments, so even an empty DICTIONARY is refused for a section that
    // has none.
    if (args.size() > 4 && !hasDictionary(section))
        invocation.usage(QStringLiteral("section %1 has no dictionary").arg(args.at(1)));
    if (field.name.isEmpty())
        field.name = kLeftEmpty.toByteArray();
    if (hasDictionary(section) && field.dictionary.isEmpty())
        field.dictionary = kLeftEmpty.toByteArray();

    // Opened after the values are checked, so a bad argument does not make the command wait for
    // the lock. --after has to be checked later, as its range depends on the rows read.
    WriteSession session(invocation, true);
    SectionRows rows = session.rows(section);
    // A row number counted from 1 is also the index right behind that row: --after 2 inserts at
    // index 2 and makes the new field row 3, --after 0 makes it the first.
    const qsizetype at = invocation.after ? rowArgument(invocation, *invocation.after, 0, rows.size(), QStringLiteral("--after"))
                                          : rows.size();
    rows.insert(at, field);
    return commitRows(invocation, session, section, rows);
}

int editCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    if (!invocation.code && !invocation.name && !invocation.dictionary)
        invocation.usage(QStringLiteral("edit changes what --code, --name or --dictionary gives, and none is given"));
    if (invocation.dictionary && !hasDictionary(section))
        invocation.usage(QStringLiteral("section %1 has no dictionary").arg(invocation.arguments.at(1)));
    // An empty optional means "keep what the row has"; an empty value given for name or dictionary
    // has become "***" by the time it is stored.
    std::optional<QByteArray> code, name, dictionary;
    if (invocation.code) {
        code = valueArgument(invocation, *invocation.code, "data code");
        if (code->isEmpty())
            invocation.usage(QStringLiteral("the data code is empty"));
    }
    // The picker's "***" for a name or dictionary left empty.
    const auto orLeftEmpty = [](QByteArray value) { return value.isEmpty() ? kLeftEmpty.toByteArray() : value; };
    if (invocation.name)
        name = orLeftEmpty(valueArgument(invocation, *invocation.name, "name"));
    if (invocation.dictionary)
        dictionary = orLeftEmpty(valueArgument(invocation, *invocation.dictionary, "dictionary"));

    WriteSession session(invocation, false);
    SectionRows rows = session.rows(section);
    // A reference into `rows`, valid as long as nothing is inserted or removed; the values are set
    // through it and the list is then saved as a whole.
    DictFieldRow &row = rows[listedRow(invocation, rows, invocation.arguments.at(2), QStringLiteral("row"))];
    if (code)
        row.dataCode = *code;
    if (name)
        row.name = *name;
    if (dictionary)
        row.dictionary = *dictionary;
    return commitRows(invocation, session, section, rows);
}

int deleteCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    WriteSession session(invocation, false);
    SectionRows rows = session.rows(section);
    // The row is counted in the file as read under the lock, so a listing made earlier may number
    // the fields differently if another save came between.
    rows.removeAt(listedRow(invocation, rows, invocation.arguments.at(2), QStringLiteral("row")));
    return commitRows(invocation, session, section, rows);
}

int moveCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    WriteSession session(invocation, false);
    SectionRows rows = session.rows(section);
    const qsizetype from = listedRow(invocation, rows, invocation.arguments.at(2), QStringLiteral("row"));
    // QList::move takes the field out and puts it in at the target index, so TO is its row
    // afterwards: moving row 1 of A B C D to 3 gives B C A D.
    rows.move(from, listedRow(invocation, rows, invocation.arguments.at(3), QStringLiteral("target row")));
    return commitRows(invocation, session, section, rows);
}

// A command's input other than FILE (a CSV, diff's JSON): a file, or - for the standard input.
QByteArray readInput(Streams &streams, const QString &given, QString *label)
{
    // Sets `label` in both cases before reading, so that the caller's messages can name the input.
    if (given == u'-') {
        *label = QStringLiteral("<stdin>");
        return readStandardInput(streams);
    }
    *label = shownPath(absolutePath(given));
    QFile file(*label);
    // Tested before opening so that a directory or a missing file gets a plain reason and not the
    // system's own text.
    if (!QFileInfo(*label).isFile())
        fail(Failed, QStringLiteral("cannot read %1: %2").arg(*label, QFileInfo::exists(*label) ? QStringLiteral("not a regular file")
                                                                                                  : QStringLiteral("no such file")));
    if (!file.open(QIODevice::ReadOnly))
        fail(Failed, QStringLiteral("cannot read %1: %2").arg(*label, file.errorString()));
    return file.readAll();
}

// The CSV's rows as fields, or an error naming the row and column that the picker would refuse.
SectionRows csvRows(Streams &streams, Section section, const QString &given)
{
    QString label;
    QByteArray bytes = readInput(streams, given, &label);
    // Without a mark, UTF-16 shows in its first character: the header's "c" is the bytes 63 00 or
    // 00 63, so exactly one of the first two bytes is zero. Two zero bytes do not match and are
    // left to the tests below.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")
        || (bytes.size() > 1 && (bytes.at(0) == '\0') != (bytes.at(1) == '\0')))
        fail(Failed, QStringLiteral("%1: the text is UTF-16; import takes UTF-8 or code page 1251").arg(label));
    // A spreadsheet's "CSV UTF-8" begins with the mark; its plain CSV is the system's code page.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    // Taken off before the header is compared, or the first column's name would begin with it.
    if (marked)
        bytes.remove(0, 3);
    bool utf8 = marked;
    if (!marked) {
        // The whole text decides, not each cell: a text that decodes without an error is UTF-8,
        // any other is code page 1251. Plain ASCII passes as UTF-8 and reads the same either way.
        QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = whole.decode(bytes);
        utf8 = !whole.hasError();
    }
    const char delimiter = csv::delimiterOf(bytes);
    const csv::Parsed parsed = csv::parse(bytes, delimiter);
    if (!parsed.error.isEmpty())
        fail(Failed, QStringLiteral("%1: row %2, column %3: %4").arg(label).arg(parsed.errorRecord).arg(parsed.errorField).arg(parsed.error));
    const QByteArray header = csvHeader(section);
    const QList<QByteArray> names = header.split(',');
    // The names must match in number, order and case. This also rejects the CSV of a section with
    // a different number of columns, before any of its rows are taken.
    if (parsed.records.isEmpty() || parsed.records.first().fields != QVector<QByteArray>(names.cbegin(), names.cend()))
        fail(Failed, QStringLiteral("%1: row 1: the header is not %2, the columns of section %3")
                             .arg(label, QString::fromLatin1(header), QLatin1String(sectionName(section))));
    SectionRows rows;
    rows.reserve(parsed.records.size() - 1);
    // Starts behind the header. A refusal throws, so rows of a partly good file are not returned.
    for (qsizetype r = 1; r < parsed.records.size(); ++r) {
        const csv::Record &record = parsed.records.at(r);
        // Comes before the cells are read, as the loop below takes one cell per column name.
        if (record.fields.size() != names.size())
            fail(Failed, QStringLiteral("%1: row %2: %3 columns, not the %4 of the header")
                                 .arg(label).arg(record.number).arg(record.fields.size()).arg(names.size()));
        DictFieldRow row;
        for (int c = 0; c < names.size(); ++c) {
            const QByteArray &cell = record.fields.at(c);
            const auto where = [&] {
                return QStringLiteral("%1: row %2, column %3 (%4)").arg(label).arg(record.number).arg(c + 1)
                        .arg(QString::fromLatin1(names.at(c)));
            };
            QString value;
            if (utf8) {
                // A mark at a cell's start is kept, to be refused below instead of dropped.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
                value = decoder.decode(cell);
                // Just a text that began with the mark can fail here, since one without it was
                // decoded whole above and would otherwise have been taken for code page 1251.
                if (decoder.hasError())
                    fail(Failed, QStringLiteral("%1: not UTF-8, though the text begins with UTF-8's byte-order mark").arg(where()));
            } else {
                value = fromCp1251(cell);
            }
            // Tested ahead of the code page, so that this invisible character is named for what it
            // is and not told as one that code page 1251 lacks.
            if (value.contains(QChar(0xFEFF)))
                fail(Failed, QStringLiteral("%1: a byte-order mark (U+FEFF) inside the cell").arg(where()));
            const auto control = std::find_if(value.cbegin(), value.cend(), [](QChar ch) { return !isXmlCharacter(ch.unicode()); });
            if (control != value.cend())
                fail(Failed, QStringLiteral("%1: control character U+%2, which XML cannot hold")
                                     .arg(where(), QStringLiteral("%1").arg(control->unicode(), 4, 16, QLatin1Char('0')).toUpper()));
            const QString refused = refusedValue(value);
            if (!refused.isEmpty())
                fail(Failed, QStringLiteral("%1: %2").arg(where(), refused));
            QByteArray &stored = row.value(c);
            // Cells of a code page 1251 text are stored byte for byte as they came; the decoded
            // `value` served just for the checks.
            stored = utf8 ? toCp1251(value) : cell;
            // The reverse of what csvOf does, after the checks, so the ' counts towards the length
            // limit. '=1 is stored as =1 and ''a as 'a, while 'a stays as it is.
            if (beginsWithFormulaQuote(stored))
                stored.remove(0, 1);
        }
        // Looks at the stored value, once the cells have been converted and unquoted.
        if (row.dataCode.isEmpty())
            fail(Failed, QStringLiteral("%1: row %2, column 1 (code): the data code is empty").arg(label).arg(record.number));
        rows.append(row);
    }
    return rows;
}

int importCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    // Refused before anything is read, because the first reader would take the whole input and
    // leave the other none.
    if (invocation.arguments.at(0) == u'-' && invocation.arguments.at(2) == u'-')
        invocation.usage(QStringLiteral("only one of FILE and CSV can be the standard input"));
    // The CSV is read first: its refusals come before the lock is taken.
    const SectionRows rows = csvRows(invocation.streams, section, invocation.arguments.at(2));
    WriteSession session(invocation, true);
    // The CSV's rows replace the section's as a whole; the old ones are not looked at, and the
    // save goes through even when they are equal.
    return commitRows(invocation, session, section, rows);
}

int resaveCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    WriteSession session(invocation, false);
    // Passes the rows just read, and no `asRead`: with it commitRows would find nothing to do, and
    // a resave would not write at all.
    return commitRows(invocation, session, section, session.rows(section));
}

// The values --name and --dictionary give, "***" for an empty one as in the picker.
struct GivenValues
{
    // Empty when the option was not given, which set takes as "keep" for a field that stands and
    // as "***" for one it adds.
    std::optional<QByteArray> name, dictionary;
};

GivenValues valueArguments(const Invocation &invocation, Section section)
{
    if (invocation.dictionary && !hasDictionary(section))
        invocation.usage(QStringLiteral("section %1 has no dictionary").arg(invocation.arguments.at(1)));
    // Sees just values that were given: --name "" stores "***", whereas leaving --name out keeps
    // the name that stands.
    const auto orLeftEmpty = [](QByteArray value) { return value.isEmpty() ? kLeftEmpty.toByteArray() : value; };
    GivenValues values;
    if (invocation.name)
        values.name = orLeftEmpty(valueArgument(invocation, *invocation.name, "name"));
    if (invocation.dictionary)
        values.dictionary = orLeftEmpty(valueArgument(invocation, *invocation.dictionary, "dictionary"));
    return values;
}

QByteArray codeArgument(const Invocation &invocation, const QString &value, const char *what)
{
    // `what` names the argument in either message, so set can use this both for its CODE and for
    // the one after --after.
    const QByteArray code = valueArgument(invocation, value, what);
    if (code.isEmpty())
        invocation.usage(QStringLiteral("the %1 is empty").arg(QLatin1String(what)));
    return code;
}

QString rowList(const QVector<qsizetype> &rows)
{
    QStringList numbers;
    // Indexes from 0 are told as rows from 1: 0 and 2 give "1, 3".
    for (const qsizetype row : rows)
        numbers << QString::number(row + 1);
    return numbers.join(QStringLiteral(", "));
}

int setCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    const QByteArray code = codeArgument(invocation, invocation.arguments.at(2), "data code");
    const GivenValues values = valueArguments(invocation, section);
    std::optional<QByteArray> after;
    if (invocation.after)
        after = codeArgument(invocation, *invocation.after, "data code of --after");

    WriteSession session(invocation, true);
    // Kept unchanged beside the edited copy, for commitRows to see whether set altered anything.
    const SectionRows asRead = session.rows(section);
    QVector<qsizetype> standing;
    for (qsizetype i = 0; i < asRead.size(); ++i) {
        if (asRead.at(i).dataCode == code)
            standing.append(i);
    }
    // Picking one of several fields would be a guess, so their rows are told and edit can be used
    // instead. This comes before any change, and the exception ends the session without a commit.
    if (standing.size() > 1)
        fail(Refused, QStringLiteral("nothing written to %1: data code %2 stands in rows %3 of section %4; set changes one field")
                              .arg(writtenName(invocation), fromCp1251(code), rowList(standing), invocation.arguments.at(1)));
    SectionRows rows = asRead;
    // A field that stands is changed where it is; --after does not move it.
    if (standing.size() == 1) {
        DictFieldRow &row = rows[standing.first()];
        row.name = values.name.value_or(row.name);
        row.dictionary = values.dictionary.value_or(row.dictionary);
    } else {
        DictFieldRow field;
        field.dataCode = code;
        field.name = values.name.value_or(kLeftEmpty.toByteArray());
        // Left empty for a section without dictionaries, where "***" would make the new field
        // unequal to one read from the file.
        if (hasDictionary(section))
            field.dictionary = values.dictionary.value_or(kLeftEmpty.toByteArray());
        const auto before = !after ? rows.cend()
                                   : std::find_if(rows.cbegin(), rows.cend(), [&](const DictFieldRow &r) { return r.dataCode == *after; });
        // The end stands both for no --after and for a code that is not found, and both append. A
        // first match at index 4 gives 4 + 1, so the field is inserted at index 5, right behind
        // it.
        rows.insert(before == rows.cend() ? rows.size() : before - rows.cbegin() + 1, field);
    }
    // With `asRead`, running the same set twice writes the first time and leaves the file alone
    // the second.
    return commitRows(invocation, session, section, rows, &asRead);
}

int removeCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    const QByteArray code = codeArgument(invocation, invocation.arguments.at(2), "data code");
    WriteSession session(invocation, false);
    const SectionRows asRead = session.rows(section);
    SectionRows rows = asRead;
    // Compares the bytes of the whole code, so 12 does not take away 120. When nothing matches,
    // the rows stay equal to `asRead` and commitRows has nothing to do.
    rows.removeIf([&](const DictFieldRow &row) { return row.dataCode == code; });
    return commitRows(invocation, session, section, rows, &asRead);
}

// --- apply -----------------------------------------------------------------------------

struct SectionChanges
{
    // The steps for a section in the order removed, changed, added, moved; applyChanges sorts out
    // itself in which order they are carried out.
    Section section;
    QVector<FieldChange> changes;
};

// diff's JSON as steps per section, or a refusal that says where it is not.
QVector<SectionChanges> changesOf(const QByteArray &bytes, const QString &label)
{
    // Throws through fail(), so the code after a call can rely on what was tested. `where` is a
    // path into the JSON such as main.added[0].field.name, or empty for a fault of the whole.
    const auto refuse = [&](const QString &where, const QString &why) -> void {
        fail(Failed, QStringLiteral("%1: not the JSON of 'diff --format json': %2%3")
                             .arg(label, where.isEmpty() ? QString() : where + QStringLiteral(": "), why));
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        refuse(QStringLiteral("offset %1").arg(error.offset), error.errorString());
    if (!document.isObject())
        refuse({}, QStringLiteral("not an object of sections"));
    const QJsonObject top = document.object();
    // An object without sections is refused, which lets applyCommand use all.first() without a
    // test.
    if (top.isEmpty())
        refuse({}, QStringLiteral("no section"));
    QVector<SectionChanges> all;
    // QJsonObject goes through its keys in sorted order, so the sections come as additional,
    // journal, main, however the text had them; apply saves them in that order.
    for (auto s = top.constBegin(); s != top.constEnd(); ++s) {
        const QString sectionKey = s.key();
        const Section *known = nullptr;
        for (const Section &candidate : kListedOrder) {
            if (sectionKey == QLatin1String(sectionName(candidate)))
                known = &candidate;
        }
        if (!known)
            refuse({}, QStringLiteral("unknown section '%1'").arg(sectionKey));
        if (!s.value().isObject())
            refuse(sectionKey, QStringLiteral("not an object"));
        const QJsonObject kinds = s.value().toObject();
        SectionChanges section{*known, {}};
        const bool dictionary = hasDictionary(section.section);
        const auto fieldAt = [&](const QJsonObject &entry, const char *key, const QString &where) {
            const QString at = where + u'.' + QLatin1String(key);
            if (!entry.value(QLatin1String(key)).isObject())
                refuse(at, QStringLiteral("not an object of code, name%1").arg(dictionary ? QStringLiteral(" and dictionary") : QString()));
            const QJsonObject object = entry.value(QLatin1String(key)).toObject();
            DictFieldRow row;
            const char *names[] = {"code", "name", "dictionary"};
            // Goes through the values in the order in which row.value() numbers them: 0 the code,
            // 1 the name, 2 the dictionary.
            for (int v = 0; v < (dictionary ? 3 : 2); ++v) {
                const QJsonValue value = object.value(QLatin1String(names[v]));
                if (!value.isString())
                    refuse(at, QStringLiteral("\"%1\" is not a string").arg(QLatin1String(names[v])));
                const QString text = value.toString();
                // The same limits as for values on the command line, since these steps end up in
                // the same fields; here a breach is told with its place in the JSON and exits with
                // 1.
                QString refused = refusedValue(text);
                if (refused.isEmpty() && !isXmlCharacterSafe(QStringView(text)))
                    refused = QStringLiteral("a control character, which XML cannot hold");
                if (!refused.isEmpty())
                    refuse(at + u'.' + QLatin1String(names[v]), refused);
                row.value(v) = toCp1251(text);
            }
            // Refused instead of dropped: the text may belong to another section, and its fields
            // would lose a value unnoticed.
            if (!dictionary && object.contains(QStringLiteral("dictionary")))
                refuse(at, QStringLiteral("a dictionary, which section %1 has not").arg(sectionKey));
            if (row.dataCode.isEmpty())
                refuse(at, QStringLiteral("the data code is empty"));
            return row;
        };
        const auto rowAt = [&](const QJsonObject &entry, const char *key, const QString &where) {
            const QJsonValue value = entry.value(QLatin1String(key));
            // JSON numbers are doubles, so a row must be checked to be whole: 3 passes, while 0,
            // 2.5 and the string "3" are refused.
            if (!value.isDouble() || value.toDouble() < 1 || value.toDouble() != double(qint64(value.toDouble())))
                refuse(where + u'.' + QLatin1String(key), QStringLiteral("not a row number"));
            return qsizetype(value.toDouble());
        };
        const struct { const char *key; FieldChange::Kind kind; } kindKeys[] = {
            {"removed", FieldChange::Removed}, {"changed", FieldChange::Changed},
            {"added", FieldChange::Added}, {"moved", FieldChange::Moved},
        };
        for (const auto &k : kindKeys) {
            const QString where = sectionKey + u'.' + QLatin1String(k.key);
            // An array that is missing is refused even if the section has no such change, as diff
            // prints all four.
            if (!kinds.value(QLatin1String(k.key)).isArray())
                refuse(sectionKey, QStringLiteral("no array \"%1\"").arg(QLatin1String(k.key)));
            const QJsonArray entries = kinds.value(QLatin1String(k.key)).toArray();
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
                if (!entries.at(i).isObject())
                    refuse(at, QStringLiteral("not an object"));
                const QJsonObject entry = entries.at(i).toObject();
                FieldChange change;
                change.kind = k.kind;
                switch (k.kind) {
                case FieldChange::Removed:
                    change.field = fieldAt(entry, "field", at);
                    break;
                case FieldChange::Changed:
                    // The rows in "from" and "to" are not read for a changed field, nor "row" for
                    // a removed one: applyChanges finds such fields by their values.
                    change.old = fieldAt(entry, "old", at);
                    change.field = fieldAt(entry, "new", at);
                    break;
                case FieldChange::Added:
                case FieldChange::Moved: {
                    change.field = fieldAt(entry, "field", at);
                    // Added fields carry their place under "row", moved ones under "to"; both are
                    // rows in the second file and give the order in which applyChanges places the
                    // fields.
                    change.row = rowAt(entry, k.kind == FieldChange::Added ? "row" : "to", at);
                    const QJsonValue after = entry.value(QStringLiteral("after"));
                    if (after.isString() && !after.toString().isEmpty())
                        change.after = toCp1251(after.toString());
                    else if (!after.isNull())
                        refuse(at, QStringLiteral("\"after\" is neither a data code nor null (a diff that names no \"after\" is "
                                                  "older than apply)"));
                    break;
                }
                }
                section.changes.append(change);
            }
        }
        all.append(section);
    }
    return all;
}

QByteArray quotedValues(const DictFieldRow &row, bool dictionary)
{
    // Written as JSON strings so that blanks and empty values can be seen: "12" "" shows a field
    // without a name. The bytes stay in code page 1251 until tellConflicts converts the line.
    QByteArray out;
    appendJsonString(out, row.dataCode);
    out.append(' ');
    appendJsonString(out, row.name);
    if (dictionary) {
        out.append(' ');
        appendJsonString(out, row.dictionary);
    }
    return out;
}

// Tells each conflict on a line of its own.
void tellConflicts(Streams &streams, Section section, const QVector<ChangeConflict> &conflicts)
{
    const bool dictionary = hasDictionary(section);
    for (const ChangeConflict &conflict : conflicts) {
        // Gives, for example, conflict: main: 12: expected "12" "A" "B", found "12" "C" "B"; an
        // added field's line says "expected to add".
        QByteArray line = QByteArray("conflict: ") + sectionName(section) + ": " + conflict.code + ": expected ";
        if (conflict.expectedNone)
            line.append("to add ");
        line.append(quotedValues(conflict.expected, dictionary)).append(", found ");
        if (conflict.found)
            line.append(quotedValues(*conflict.found, dictionary));
        else
            line.append("no field of that data code");
        message(streams, fromCp1251(line));
    }
}

int applyCommand(Invocation &invocation)
{
    if (invocation.arguments.at(0) == u'-' && invocation.arguments.at(1) == u'-')
        invocation.usage(QStringLiteral("only one of FILE and CHANGES can be the standard input"));
    QString label;
    // changesOf takes the label by reference and so sees the name that readInput has stored,
    // whichever argument is evaluated first. Reading CHANGES here also puts its refusals before
    // the lock.
    const QVector<SectionChanges> all = changesOf(readInput(invocation.streams, invocation.arguments.at(1), &label), label);

    // Every section's steps on the file as read: a conflict anywhere writes nothing.
    struct Result { Section section; SectionRows asRead, rows; };
    QVector<Result> results;
    // Optional so that one session can be ended and another begun for the next section. It must
    // not start a new configuration: the steps need a file to be carried over to.
    std::optional<WriteSession> session(std::in_place, invocation, false);
    qsizetype conflicts = 0;
    for (const SectionChanges &changes : all) {
        QVector<ChangeConflict> found;
        bool changed = false;
        Result result{changes.section, session->rows(changes.section), {}};
        result.rows = applyChanges(result.asRead, changes.changes, &found, &changed);
        tellConflicts(invocation.streams, changes.section, found);
        // Counted over all the sections before giving up, so that one run tells all the conflicts.
        conflicts += found.size();
        // Sections whose steps were all done already are left out, so they cause no save.
        if (changed)
            results.append(result);
    }
    if (conflicts)
        fail(Refused, QStringLiteral("nothing written to %1: %2 %3 with %4")
                              .arg(writtenName(invocation)).arg(conflicts)
                              .arg(conflicts == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts"), label));
    // Everything was done already. Going through commitRows with equal rows still writes a PATH
    // given with -o and still prints the JSON, but leaves a file written in place alone.
    if (results.isEmpty()) {
        const SectionRows asRead = session->rows(all.first().section);
        return commitRows(invocation, *session, all.first().section, asRead, &asRead);
    }
    if (results.size() == 1)
        return commitRows(invocation, *session, results.first().section, results.first().rows);
    // A save writes one section: the others follow, each on the file as the one before left it.
    QJsonObject differences;
    bool changed = false;
    for (qsizetype r = 0; r < results.size(); ++r) {
        Result &result = results[r];
        if (r) {
            // Ends the old session before a new one takes the same lock and reads the file as the
            // last save left it. Between the two another program may save, which is why the steps
            // are applied again to the fresh rows.
            session.reset();
            session.emplace(invocation, false);
            QVector<ChangeConflict> found;
            bool stillChanged = false;
            result.asRead = session->rows(result.section);
            // Found without fail, since `results` was filled from `all` and holds sections that
            // are in it.
            const auto steps = std::find_if(all.cbegin(), all.cend(), [&](const SectionChanges &c) { return c.section == result.section; });
            result.rows = applyChanges(result.asRead, steps->changes, &found, &stillChanged);
            if (!found.isEmpty()) {
                tellConflicts(invocation.streams, result.section, found);
                // The sections saved before this one stay written, as the message says; a second
                // apply takes those steps as done.
                fail(Refused, QStringLiteral("the %1 section of %2 changed while apply wrote the sections before it; "
                                             "nothing more written")
                                      .arg(QLatin1String(sectionName(result.section)), writtenName(invocation)));
            }
        }
        QJsonObject written;
        bool writtenChanged = false;
        // Hands the JSON back, as this save is one of several and a single object must be printed
        // at the end.
        const int code = commitRows(invocation, *session, result.section, result.rows, &result.asRead, &written, &writtenChanged);
        if (code != Done)
            return code;
        changed = changed || writtenChanged;
        const QString key = QLatin1String(sectionName(result.section));
        // Each save reports all three sections. The section just saved replaces its entry from an
        // earlier save, and the others are added if not there yet. With journal saved before main,
        // the first pass leaves an empty entry for main and the second puts main's real
        // differences in its place.
        differences.insert(key, written.value(key));
        for (auto w = written.constBegin(); w != written.constEnd(); ++w) {
            if (!differences.contains(w.key()))
                differences.insert(w.key(), w.value());
        }
    }
    if (invocation.json())
        printWriteJson(invocation, changed, differences);
    return Done;
}

// --- Dispatch --------------------------------------------------------------------------

int runCommand(const Command &command, const QStringList &arguments, Streams &streams)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print this help."));
    parser.addOption(help);
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    command.options & WriteOptions
                                        ? QStringLiteral("Write PATH instead of FILE; - is the standard output.")
                                        : QStringLiteral("Write PATH instead of the standard output."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Write even what would lose what check reports."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print the change as diff does; write nothing."));
    const QCommandLineOption after(QStringLiteral("after"), QStringLiteral("Put the new field after row ROW (0 is the top)."),
                                   QStringLiteral("ROW"));
    // Same name as the option above with another meaning; the command's bits decide which of the
    // two the parser gets.
    const QCommandLineOption afterCode(QStringLiteral("after"),
                                       QStringLiteral("Add a missing field right after the first field of data code CODE."),
                                       QStringLiteral("CODE"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    command.options & ListFormat    ? QStringLiteral("tsv (the default), csv or json.")
                                    : command.options & DiffFormat ? QStringLiteral("text (the default) or json.")
                                                                    : QStringLiteral("text (the default: nothing printed) or json: "
                                                                                     "the file, whether it changed, the differences."),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption delimiter(QStringLiteral("delimiter"), QStringLiteral("Between cells: , (the default), ; or tab."),
                                       QStringLiteral("D"));
    const QCommandLineOption formulas(QStringLiteral("formulas"),
                                      QStringLiteral("keep (the default) writes cells that a spreadsheet may run as they are; "
                                                     "quote writes them behind a '."),
                                      QStringLiteral("HOW"));
    const QCommandLineOption code(QStringLiteral("code"), QStringLiteral("The new data code."), QStringLiteral("CODE"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The new name."), QStringLiteral("NAME"));
    const QCommandLineOption dictionary(QStringLiteral("dictionary"), QStringLiteral("The new dictionary (main only)."),
                                        QStringLiteral("DICTIONARY"));
    // The options this command takes, as pointers to the locals above. value() and the flags below
    // ask this list first, because the parser goes by name and cannot tell the two --after options
    // apart.
    QVector<const QCommandLineOption *> options;
    const auto add = [&](unsigned set, std::initializer_list<const QCommandLineOption *> list) {
        // True when the command has any of the bits in `set`, so an option shared by several
        // groups, as --format is, gets registered once.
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
    add(ListFormat | DiffFormat | WriteOptions, {&format});
    add(FieldOptions, {&code});
    add(FieldOptions | ValueOptions, {&name, &dictionary});
    add(CsvOptions, {&delimiter, &formulas});

    Invocation invocation(command, streams);
    // parse() reports an error where process() would print it and end the program, which would
    // bypass the streams and the exit statuses used here.
    if (!parser.parse(arguments)) {
        QString error = parser.errorText();
        // The message goes on with "; see orvanta-cli ...", so the parser's full stop is dropped.
        if (error.endsWith(u'.'))
            error.chop(1);
        invocation.usage(error);
    }
    // Answered before the arguments are counted, so that "orvanta-cli add --help" works without a
    // FILE.
    if (parser.isSet(help)) {
        print(streams, commandHelp(command, parser.helpText()).toUtf8());
        return Done;
    }
    const QStringList found = parser.optionNames();
    for (const QCommandLineOption *option : options) {
        // optionNames() has an entry for each time an option was given, under the name used: -o a
        // --output b counts as two of the same option. Without this test the parser would quietly
        // take the last value.
        const qsizetype times = std::count_if(found.cbegin(), found.cend(),
                                              [&](const QString &n) { return option->names().contains(n); });
        if (times > 1)
            invocation.usage(QStringLiteral("--%1 is given %2 times").arg(option->names().constLast()).arg(times));
    }
    invocation.arguments = parser.positionalArguments();
    if (invocation.arguments.size() < command.minArguments || invocation.arguments.size() > command.maxArguments)
        invocation.usage(QStringLiteral("%1 takes %2").arg(QLatin1String(command.name), QLatin1String(command.synopsis)));
    const auto value = [&](const QCommandLineOption &option) {
        return options.contains(&option) && parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
    };
    invocation.output = value(output);
    // At most one of the two is registered, so the other gives nothing; what the text means is
    // left to the command.
    invocation.after = value(after) ? value(after) : value(afterCode);
    invocation.format = value(format);
    invocation.delimiter = value(delimiter);
    invocation.formulas = value(formulas);
    invocation.code = value(code);
    invocation.name = value(name);
    invocation.dictionary = value(dictionary);
    invocation.force = options.contains(&force) && parser.isSet(force);
    invocation.dryRun = options.contains(&dryRun) && parser.isSet(dryRun);
    if (command.options & WriteOptions && invocation.format) {
        // Checked here once for the writing commands; list and diff have other formats and check
        // their own.
        if (*invocation.format != u"text" && *invocation.format != u"json")
            invocation.usage(QStringLiteral("unknown format '%1': text or json").arg(*invocation.format));
        // The configuration and the JSON would be mixed in one stream. This holds for a dry run
        // too, and lets wouldChange treat its target as a path.
        if (invocation.json() && invocation.output.value_or(invocation.arguments.at(0)) == u'-')
            invocation.usage(QStringLiteral("--format json prints on the standard output, where the file goes too"));
    }
    return command.run(invocation);
}

int dispatch(const QStringList &arguments, Streams &streams, int *troubleCode)
{
    const QString first = arguments.value(1);
    // Without a command the help goes to stderr with the status of a usage error; asked for, it
    // goes to the standard output with 0.
    if (arguments.size() < 2) {
        streams.err.write(generalHelp().toUtf8());
        return Usage;
    }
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
        fail(Usage, first.startsWith(u'-') ? QStringLiteral("a command comes first, not the option '%1'; see orvanta-cli --help").arg(first)
                                          : QStringLiteral("unknown command '%1'; see orvanta-cli --help").arg(first));
    }
    // Set before the command runs, so that running out of memory or failing to write the output
    // also exits with 2 for diff, where 1 would mean "different".
    if (command->diffExits)
        *troubleCode = Trouble;
    QStringList rest = arguments;
    // Removes the command but leaves the program's name in front, which the parser expects as the
    // first entry and skips.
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
    // A terminate handler is told nothing of the reason, so the exception is thrown again to learn
    // its type.
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc &) {
            // Uses a line made beforehand and the C library's stderr, as neither building a
            // message nor the program's own stream can be counted on without memory. _Exit then
            // ends the program without running destructors or exit handlers.
            std::fputs(outOfMemoryLine().constData(), stderr);
            std::_Exit(failureCode ? *failureCode : int(Failed));
        } catch (...) {
        }
    }
    // Other causes end as they would without this handler; it must not return.
    std::abort();
}

} // namespace

// Relies on state of the whole process, the terminate handler and the static texts above, so two
// runs must not overlap in one process. Runs one after the other are fine, as the state is reset
// at the start and the handler put back at the end.
int run(const QStringList &arguments, Streams &streams, const QList<QByteArray> &given)
{
    // Cleared because an earlier run in the same process may have left entries of its own.
    misreadArguments().clear();
    outOfMemoryLine() = "orvanta-cli: out of memory\n";
    for (qsizetype i = 1; i < arguments.size() && i < given.size(); ++i) {
        // An argument is recorded when its text, encoded again, gives other bytes than were handed
        // over. It is no error yet: just an argument used as a file name is refused for it. Where
        // `given` is empty the loop does nothing.
        if (QFile::encodeName(arguments.at(i)) != given.at(i))
            misreadArguments().insert(arguments.at(i), given.at(i));
    }
    int code = Done;
    int troubleCode = Failed; // what a failure to write the output exits with
    // Points at a local so that the terminate handler sees the status even after dispatch has
    // changed it for diff; it is cleared below, before the local goes.
    failureCode = &troubleCode;
    const std::terminate_handler before = std::set_terminate(endOnOutOfMemory);
    try {
        code = dispatch(arguments, streams, &troubleCode);
    } catch (const CliError &error) {
        // Empty when readSource has told the fault with its place already.
        if (!error.message.isEmpty())
            message(streams, error.message);
        code = error.code;
    } catch (const std::bad_alloc &) {
        streams.err.write(outOfMemoryLine());
        code = troubleCode;
    }
    // Output that could not be written turns a success into a failure, so a full disk or a closed
    // pipe does not pass for a complete listing. It is flushed before stderr because its message
    // goes there.
    if (!streams.out.flush()) {
        message(streams, QStringLiteral("cannot write the standard output: %1").arg(streams.out.errorString()));
        code = troubleCode;
    }
    // Nothing is left to tell this on, so the exit status alone shows it.
    if (!streams.err.flush())
        code = troubleCode;
    std::set_terminate(before);
    failureCode = nullptr;
    return code;
}

} // namespace orvanta::cli
