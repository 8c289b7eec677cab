#pragma once

// What every command of orvanta-cli shares: its exit statuses, how it fails, its arguments
// checked once for all, and the files it reads.
//
// - A command fails by calling fail() (or Invocation::usage()), which throws CliError; run()
//   catches it, prints the message after "orvanta-cli: " and exits with its code.
// - A path a message names is absolute, with the system's separators (shownPath()).
// - Sources are read whole and parsed; a file that is not well-formed fails with its place.

#include "commandline.h"
#include "commandtable.h"
#include "configurationfile.h"
#include "fieldrow.h"
#include "fieldvalue.h"
#include "sections.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace orvanta::cli {

enum Exit { Done = 0, Failed = 1, Usage = 2, Refused = 3 };
// diff answers as diff(1) does.
enum DiffExit { Equal = 0, Different = 1, Trouble = 2 };

struct CliError
{
    int code;
    QString message;
};

// Ends the command with exit status `code`, telling `message` on stderr unless it is empty.
[[noreturn]] void fail(int code, const QString &message);

// A command as it was called: its row of the table, its arguments and options, its streams.
struct Invocation
{
    Invocation(const Command &c, Streams &s) : command(c), streams(s) {}

    const Command &command;
    QStringList arguments; // the positional ones, after the command
    Streams &streams;
    std::optional<QString> output;
    std::optional<QString> after, format, code, name, dictionary, delimiter, formulas;
    bool force = false;
    bool dryRun = false;
    bool quiet = false;
    // What a refusal told, for --format json's answer of a write that did not happen: check's
    // findings of what the save would lose, or apply's conflicts.
    QJsonArray findings, conflicts;
    // The message of a refusal that returned its status instead of failing.
    QString refusal;

    int usageCode() const { return command.diffExits ? int(Trouble) : int(Usage); }
    bool json() const { return command.options & WriteOptions && format == u"json"; }
    [[noreturn]] void usage(const QString &message) const
    {
        fail(usageCode(), QStringLiteral("%1; see orvanta-cli %2 --help").arg(message, QLatin1String(command.name)));
    }
};

// The sections in the order the commands list them.
inline constexpr Section kListedOrder[] = {Section::MainForm, Section::Journal, Section::Additional};

// The section `name` names (SectionFormat::name), or a usage error.
Section sectionArgument(const Invocation &invocation, const QString &name);

// Plain decimal digits: no sign, no blank, no leading zero, no digit of another script.
qsizetype rowArgument(const Invocation &invocation, const QString &value, qsizetype first, qsizetype last,
                      const QString &what);
// A field named by its row as listed, from 1, to its index.
qsizetype listedRow(const Invocation &invocation, const SectionRows &rows, const QString &value, const QString &what);

// Why `value` cannot be stored (valueFault(), at most `maxLength` characters), or nothing.
QString refusedValue(QStringView value, qsizetype maxLength = kNameBoxLength);
// `value` in code page 1251, or a usage error naming `what` when a field cannot hold it.
QByteArray valueArgument(const Invocation &invocation, const QString &value, const char *what);

// The arguments whose text does not give back the bytes they were given as, with those bytes.
QHash<QString, QByteArray> &misreadArguments();
// `path` made absolute; an empty name, or one that misreadArguments() holds, is a usage error.
QString absolutePath(const QString &path);
// A path as a message names it: with the system's own separators.
QString shownPath(const QString &path);
// Where a write goes, for messages.
QString writtenName(const Invocation &invocation);

void print(Streams &streams, QByteArrayView bytes);
// `line` on stderr, after "orvanta-cli: ".
void message(Streams &streams, const QString &line);

// "orvanta-cli: out of memory while working on PATH\n" for the file read last, made before the
// memory runs out: telling it then needs no more.
QByteArray &outOfMemoryLine();

// A file as a command read it.
struct Source
{
    QString label;    // the absolute path with the system's separators, or <stdin>
    QString path;     // the absolute path; empty for the standard input
    QByteArray bytes; // kept only where a save must compare them
    ConfigurationFile file;
    bool isNew = false;
};

QByteArray readStandardInput(Streams &streams);
// `given` read and parsed; a missing file is a new configuration when `mayBeNew`. A file that is
// not well-formed is an error with its place: a save over it would lose it.
Source readSource(Streams &streams, const QString &given, bool mayBeNew, bool keepBytes, int failCode,
                  const QString &nothingWritten = {});
// A command's input other than FILE (a CSV, diff's JSON): a file, or - for the standard input.
QByteArray readInput(Streams &streams, const QString &given, QString *label);

} // namespace orvanta::cli
