// orvanta-cli: lists, adds, changes, moves, deletes and resaves the fields of a configuration
// file the way the editor's windows do, for scripts.

#include "codepage.h"
#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationlock.h"
#include "configurationsave.h"
#include "sections.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace orvanta;

namespace {

enum Exit { Done = 0, Failed = 1, Usage = 2, WouldChange = 3 };

struct CliError
{
    Exit code;
    QString message;
    bool prefixed = true; // the system's own message stands first, as the editor shows it
};

void printError(const QString &message, bool prefixed = true)
{
    const QString line = prefixed ? QStringLiteral("orvanta-cli: %1\n").arg(message) : message + u'\n';
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Keeps one field on one line: backslash, TAB, CR and LF inside a value are written escaped.
// These are the same bytes in code page 1251, so the listing is escaped first and converted whole.
void appendListValue(QByteArray &out, const QByteArray &value)
{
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

std::optional<Section> sectionNamed(const QString &name)
{
    static const struct { const char16_t *name; Section section; } names[] = {
        {u"main", Section::MainForm}, {u"journal", Section::Journal}, {u"additional", Section::Additional},
    };
    for (const auto &n : names) {
        if (name == QStringView(n.name))
            return n.section;
    }
    return std::nullopt;
}

QByteArray cp1251Argument(const QString &text, const char *what)
{
    bool lossless = true;
    QByteArray bytes = toCp1251(text, &lossless);
    if (!lossless)
        throw CliError{Usage, QStringLiteral("the %1 holds characters that code page 1251 cannot hold")
                                  .arg(QLatin1String(what))};
    return bytes;
}

qsizetype rowArgument(const QString &text, qsizetype first, qsizetype last, const char *what)
{
    bool ok = false;
    const qlonglong row = text.toLongLong(&ok);
    if (!ok || row < first || row > last)
        throw CliError{Usage, QStringLiteral("%1 %2 is out of range (%3 to %4)")
                                  .arg(QLatin1String(what), text).arg(first).arg(last)};
    return qsizetype(row);
}

// CODE [NAME [DICTIONARY]] from args[first] on, for add and edit: the values the field picker
// would give, with its "***" for what was left empty.
DictFieldRow fieldArguments(const QStringList &args, qsizetype first, bool hasDictionary)
{
    DictFieldRow field;
    field.dataCode = cp1251Argument(args.at(first), "data code");
    field.name = cp1251Argument(args.value(first + 1), "name");
    field.dictionary = cp1251Argument(args.value(first + 2), "dictionary");
    if (field.dataCode.isEmpty())
        throw CliError{Usage, QStringLiteral("the data code is empty")};
    if (args.size() > first + 2 && !hasDictionary)
        throw CliError{Usage, QStringLiteral("section %1 has no dictionary").arg(args.at(2))};
    if (field.name.isEmpty())
        field.name = kLeftEmpty.toByteArray();
    if (hasDictionary && field.dictionary.isEmpty())
        field.dictionary = kLeftEmpty.toByteArray();
    return field;
}

// A row as listed, 1-based, to its index.
qsizetype listedRow(const SectionRows &rows, const QStringList &args, qsizetype at, const char *what)
{
    if (rows.isEmpty())
        throw CliError{Usage, QStringLiteral("section %1 has no rows to %2").arg(args.at(2), args.at(0))};
    return rowArgument(args.at(at), 1, rows.size(), what) - 1;
}

// edit FILE SECTION ROW CODE [NAME [DICTIONARY]]
void editRow(SectionRows &rows, const QStringList &args, const DictFieldRow &field)
{
    rows[listedRow(rows, args, 3, "row")] = field;
}

// move FILE SECTION ROW TO
void moveRow(SectionRows &rows, const QStringList &args)
{
    const qsizetype from = listedRow(rows, args, 3, "row");
    rows.move(from, listedRow(rows, args, 4, "target row"));
}

// A file that is not well-formed XML is never saved over: the save would lose what it holds.
CliError malformedError(const QString &path, const ConfigurationFile &file, bool writeAsked)
{
    const TextPlace place = file.errorPlace();
    QString message = QStringLiteral("%1:%2:%3: error: %4")
            .arg(path).arg(place.line).arg(place.column).arg(QString::fromLatin1(file.errorReason()));
    if (writeAsked)
        message += QStringLiteral("\nCouldn't create the file!");
    return CliError{Failed, message, false};
}

// Would a save change this file? Nothing printed and 0 when no save would; else one line per
// finding and 3.
int checkFile(const QString &path)
{
    QByteArray bytes;
    QString error;
    if (!ConfigurationFile::readBytes(path, &bytes, &error))
        throw CliError{Failed, QStringLiteral("cannot read %1").arg(error)};
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    if (file.isMalformed())
        throw malformedError(path, file, false);
    const QVector<CheckFinding> findings = checkConfiguration(bytes, file);
    // The findings come in the order of the text, so one pass counts the lines of them all.
    TextPlaceCounter places(file.text());
    QByteArray out;
    for (const CheckFinding &finding : findings) {
        const TextPlace place = places.placeOf(finding.offset);
        out.append(QStringLiteral("%1:%2:%3: %4\n").arg(path).arg(place.line).arg(place.column).arg(finding.what).toUtf8());
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return findings.isEmpty() ? Done : WouldChange;
}

int run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists and edits the fields of a Brisvane configuration file.\n"
        "Commands:\n"
        "  list FILE SECTION\n"
        "  resave FILE SECTION\n"
        "  add FILE SECTION CODE [NAME [DICTIONARY]] [--after ROW]\n"
        "  delete FILE SECTION ROW\n"
        "  edit FILE SECTION ROW CODE [NAME [DICTIONARY]]\n"
        "  move FILE SECTION ROW TO\n"
        "  check FILE\n"
        "SECTION is main, journal or additional. Changes are saved as Config.xml in the current directory.\n"
        "check exits 0 when a save would write FILE back byte for byte, 3 with what it would change."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption afterOption(QStringLiteral("after"),
                                         QStringLiteral("Put the new field after row ROW (0 is the top)."),
                                         QStringLiteral("ROW"));
    parser.addOption(afterOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list, resave, add, delete, edit, move or check"));
    if (!parser.parse(arguments))
        throw CliError{Usage, parser.errorText()};
    if (parser.isSet(helpOption)) {
        const QByteArray help = parser.helpText().toUtf8();
        std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
        return Done;
    }

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const struct { const char16_t *name; qsizetype minArgs, maxArgs; } commands[] = {
        {u"list", 3, 3}, {u"resave", 3, 3}, {u"add", 4, 6}, {u"delete", 4, 4},
        {u"edit", 5, 7}, {u"move", 5, 5}, {u"check", 2, 2},
    };
    bool known = false;
    for (const auto &c : commands) {
        if (command == QStringView(c.name)) {
            known = true;
            if (args.size() < c.minArgs || args.size() > c.maxArgs)
                throw CliError{Usage, QStringLiteral("wrong number of arguments for %1; see --help").arg(command)};
        }
    }
    if (!known)
        throw CliError{Usage, QStringLiteral("unknown command '%1'; see --help").arg(command)};
    if (parser.isSet(afterOption) && command != u"add")
        throw CliError{Usage, QStringLiteral("--after belongs to add")};

    if (command == u"check")
        return checkFile(args.at(1));

    const QString path = args.at(1);
    const std::optional<Section> section = sectionNamed(args.at(2));
    if (!section)
        throw CliError{Usage, QStringLiteral("unknown section '%1': main, journal or additional").arg(args.at(2))};
    const bool hasDictionary = sectionFormat(*section).valuesPerField > 2;

    DictFieldRow given;
    if (command == u"add" || command == u"edit")
        given = fieldArguments(args, command == u"add" ? 3 : 4, hasDictionary);

    // A writer holds the target from reading what it carries over to the commit, so that a
    // save of another process in between is never overwritten unread.
    const QString target = QDir::current().absoluteFilePath(QString::fromLatin1(kConfigurationFileName));
    std::optional<ConfigurationLock> lock;
    if (command != u"list") {
        lock.emplace(target);
        if (!lock->lock())
            throw CliError{Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(target, lock->errorString()), false};
    }
    std::optional<ConfigurationFile> file = ConfigurationFile::load(path);
    if (!file->isReadable())
        throw CliError{Failed, QStringLiteral("cannot read %1").arg(file->errorString())};
    if (file->isMalformed())
        throw malformedError(path, *file, command != u"list");
    if (file->isCutShort())
        printError(QStringLiteral("warning: Error file: a zero byte cuts %1 short").arg(path));
    SectionRows rows = file->listedFields(*section);

    if (command == u"list") {
        file.reset(); // the parsed document is not needed for the listing
        QByteArray listing;
        for (const DictFieldRow &row : rows) {
            appendListValue(listing, row.dataCode);
            listing.append('\t');
            appendListValue(listing, row.name);
            if (hasDictionary) {
                listing.append('\t');
                appendListValue(listing, row.dictionary);
            }
            listing.append('\n');
        }
        rows.clear();
        const QByteArray out = fromCp1251(listing).toUtf8();
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return Done;
    }
    if (command == u"add") {
        const qsizetype at = parser.isSet(afterOption)
            ? rowArgument(parser.value(afterOption), 0, rows.size(), "row")
            : rows.size();
        rows.insert(at, given);
    } else if (command == u"delete") {
        rows.removeAt(listedRow(rows, args, 3, "row"));
    } else if (command == u"edit") {
        editRow(rows, args, given);
    } else if (command == u"move") {
        moveRow(rows, args);
    }

    const SaveResult saved = writeConfiguration(target, *section, rows, *file);
    if (!saved)
        throw CliError{Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(saved.targetPath, saved.errorString), false};
    return Done;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY); // the bytes of every system: UTF-8, LF not CR LF
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // The arguments are taken from QCoreApplication::arguments(), as Unicode on Windows too.
    QCoreApplication app(argc, argv);
    try {
        return run(QCoreApplication::arguments());
    } catch (const CliError &error) {
        printError(error.message, error.prefixed);
        return error.code;
    }
}
