// orvanta-cli as scripts use it: each command on each kind of file, written in place, to -o PATH
// and to stdout, read from stdin; the refusals and what they leave; the exit codes.

#include "clirun.h"
#include "configurationlock.h"
#include "testsystem.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace orvanta::test;

namespace {

// The example file with `from` replaced by `to`, in code page 1251.
QByteArray exampleWith(const char *from, const char *to)
{
    // A text that is not found gives bytes that are no configuration, so the row fails and the
    // cause shows. Otherwise it would go on with the unchanged example and might pass without
    // testing anything.
    QByteArray bytes = exampleFile();
    const QByteArray what = cp(from);
    if (!bytes.contains(what))
        return QByteArray("example lacks ") + what;
    return bytes.replace(what, cp(to));
}

// The example file in UTF-8, `from` replaced by `to`, under a declaration of UTF-8.
QByteArray utf8ExampleWith(const char *from = "", const char *to = "")
{
    // Works on UTF-8 bytes, which is also the encoding of these sources, so `from` and `to` need
    // no conversion. The declaration is changed last and has to agree with the bytes, since the
    // reader goes by it.
    return orvanta::fromCp1251(exampleFile()).toUtf8().replace(from, to).replace("windows-1251", "UTF-8");
}

// Makes argument lists out of plain literals. fromUtf8() keeps the Cyrillic ones right whatever
// the system's own encoding is.
QStringList strings(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list)
        out << QString::fromUtf8(a);
    return out;
}

// The names the command line takes for the three sections. Tests go through them to show that a
// change to one section leaves the others alone.
const QStringList kSections = strings({"main", "journal", "additional"});

} // namespace

// Runs the built program as a process and compares its exit code, both streams and the folder
// afterwards. Each test has a data function of the same name with _data, whose columns it fetches
// by name and type; the two must be changed together. The argument lists mostly leave out FILE,
// because its path is known only when the test runs; the test inserts it behind the command.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void namesAndStreamsTold_data();
    void namesAndStreamsTold();
    void list_data();
    void list();
    void changes_data();
    void changes();
    void newFile_data();
    void newFile();
    void refusals_data();
    void refusals();
    void losses_data();
    void losses();
    void dryRun_data();
    void dryRun();
    void conventions_data();
    void conventions();
    void commandHelp();
    void manualAndCompletionKeepUp();
    void failedStdout_data();
    void failedStdout();
    void closedStdoutWritesNoFileThrough();
    void lockWaitRunsOut_data();
    void lockWaitRunsOut();
    void writeFailure();
    void cutShortWarns_data();
    void cutShortWarns();
    void utf8IsSavedAsCodePage1251_data();
    void utf8IsSavedAsCodePage1251();
    void malformedFile_data();
    void malformedFile();
    void check_data();
    void check();
    void emptyFileIsNoConfiguration_data();
    void emptyFileIsNoConfiguration();
    void numericReferencesWarned_data();
    void numericReferencesWarned();
    void controlCharacterRefused_data();
    void controlCharacterRefused();
    void linkLoop();

private:
    // The program's current folder is the test's folder, so relative names such as out.xml land
    // there and are removed with it.
    CliRun run(const QStringList &arguments) const { return runCli(m_dir->path(), arguments); }
    // In the system's own form, as a user types it and as the messages name it.
    QString source() const { return QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("fields.xml"))); }
    QString path(const char *name) const { return QDir::toNativeSeparators(m_dir->filePath(QLatin1String(name))); }
    // Hidden files are counted, so a lock or temporary file left behind shows up as an extra
    // entry.
    QStringList entries() const { return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    // Made anew by init(). The old folder goes when its object is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each data row, so every row starts with an untouched fields.xml and
// nothing else in its folder.
void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(writeAll(source(), exampleFile()));
}

// The listings of the unchanged example, which later tests build on: main has two rows with a
// dictionary column, journal two without one and additional a single row.
void TestCli::list_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("main") << QStringLiteral("main") << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\n");
    // The ampersand comes out plain although well-formed XML has to escape it, so list prints the
    // decoded text.
    QTest::newRow("journal") << QStringLiteral("journal") << QByteArray("Text1\tФамилия\nDate2\tДата & время\n");
    QTest::newRow("additional") << QStringLiteral("additional") << QByteArray("Number1\tКод\n");
}

void TestCli::list()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, output);
    const CliRun r = run({QStringLiteral("list"), source(), section});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, output);
    // stderr is compared as well: the example has to be read without a single warning.
    QCOMPARE(r.err, QByteArray());
    // From stdin the same.
    const CliRun fed = runFed(m_dir->path(), {QStringLiteral("list"), QStringLiteral("-"), section}, exampleFile());
    QVERIFY2(fed.exitCode == 0, fed.err.constData());
    QCOMPARE(fed.out, output);
    // Reading leaves no trace: no lock file and no copy beside FILE.
    QCOMPARE(entries(), QStringList{QStringLiteral("fields.xml")});
}

// One row for each way to change a section. Rows count from 1, and the listing shows the full
// section, so a row that moved or vanished by mistake is noticed too.
void TestCli::changes_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<QByteArray>("listed");     // the section after the change, as list prints it
    QTest::newRow("resave") << strings({"resave", "main"}) << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\n");
    // A name and dictionary that are not given become ***, as the new third row shows.
    QTest::newRow("add at the end with defaults") << strings({"add", "main", "Text3"})
                                                  << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\nText3\t***\t***\n");
    // --after 0 puts the field in front of row 1. The tab inside the name is listed as a backslash
    // and a t, because a real tab separates the columns.
    QTest::newRow("add at the top") << strings({"add", "journal", "Text3", "Имя\tс табом", "--after", "0"})
                                    << QByteArray("Text3\tИмя\\tс табом\nText1\tФамилия\nDate2\tДата & время\n");
    // --after counts the rows that stand before the new one: 1 puts X between Number3 and Text4.
    QTest::newRow("add after row 1") << strings({"add", "main", "X", "x", "Нет", "--after", "1"})
                                     << QByteArray("Number3\tСумма\tНет\nX\tx\tНет\nText4\t***\tДа\n");
    // An empty name is written as ***, the same as a name that is left out.
    QTest::newRow("add an empty name") << strings({"add", "additional", "Text2", ""}) << QByteArray("Number1\tКод\nText2\t***\n");
    QTest::newRow("delete row 2") << strings({"delete", "journal", "2"}) << QByteArray("Text1\tФамилия\n");
    QTest::newRow("edit --code") << strings({"edit", "main", "2", "--code", "Text9"})
                                 << QByteArray("Number3\tСумма\tНет\nText9\t***\tДа\n");
    QTest::newRow("edit --name") << strings({"edit", "main", "1", "--name", "Итог"})
                                 << QByteArray("Number3\tИтог\tНет\nText4\t***\tДа\n");
    QTest::newRow("edit --dictionary") << strings({"edit", "main", "2", "--dictionary", "Нет"})
                                       << QByteArray("Number3\tСумма\tНет\nText4\t***\tНет\n");
    QTest::newRow("edit all three") << strings({"edit", "main", "1", "--dictionary", "Да", "--code", "Text11", "--name", "Имя"})
                                    << QByteArray("Text11\tИмя\tДа\nText4\t***\tДа\n");
    // The form with = passes an empty value within one argument. As with add, the empty name
    // becomes ***.
    QTest::newRow("edit an empty name") << strings({"edit", "journal", "2", "--name="})
                                        << QByteArray("Text1\tФамилия\nDate2\t***\n");
    // The value begins with a dash and must still be taken as the name, not as an option.
    QTest::newRow("edit a name starting with a dash") << strings({"edit", "additional", "1", "--name", "-x-"})
                                                      << QByteArray("Number1\t-x-\n");
    // TO is the row the field has afterwards: moving row 1 to 2 puts it behind the old row 2.
    QTest::newRow("move down") << strings({"move", "main", "1", "2"}) << QByteArray("Text4\t***\tДа\nNumber3\tСумма\tНет\n");
    QTest::newRow("move up") << strings({"move", "journal", "2", "1"}) << QByteArray("Date2\tДата & время\nText1\tФамилия\n");
    // Moving a row to where it stands is no error and saves the section unchanged.
    QTest::newRow("move onto itself") << strings({"move", "additional", "1", "1"}) << QByteArray("Number1\tКод\n");
}

// In place, to -o PATH, to stdout with -o - and from stdin: the same bytes, the editor's save.
void TestCli::changes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, listed);
    const QString section = arguments.at(1);
    // Builds the command line anew for each target. The file goes in at index 1, behind the
    // command; further options are added at the end.
    const auto with = [&](const QString &file, const QStringList &more = {}) {
        QStringList args = arguments;
        args.insert(1, file);
        return args + more;
    };

    // In place: FILE itself, nothing else in the folder (the lock is gone again).
    const CliRun inPlace = run(with(source()));
    // A successful change is silent on both streams, so a script can take output on stderr as a
    // sign of trouble.
    QCOMPARE(inPlace.exitCode, 0);
    QCOMPARE(inPlace.err, QByteArray());
    QCOMPARE(inPlace.out, QByteArray());
    QCOMPARE(entries(), QStringList{QStringLiteral("fields.xml")});
    // These bytes are the reference for the other ways of writing below. The listing that follows
    // shows that they hold the intended change.
    const QByteArray written = readAll(source());
    QCOMPARE(run({QStringLiteral("list"), source(), section}).out, listed);
    // The sections that were not addressed must list as they did in the original. fields.xml is
    // already overwritten, so the original is fed through stdin.
    for (const QString &other : kSections) {
        if (other != section) {
            QCOMPARE(run({QStringLiteral("list"), source(), other}).out,
                     runFed(m_dir->path(), {QStringLiteral("list"), QStringLiteral("-"), other}, exampleFile()).out);
        }
    }

    // -o PATH, relative to the current folder: FILE keeps its bytes.
    QVERIFY(writeAll(path("copy.xml"), exampleFile()));
    // Starts from a fresh copy, because fields.xml holds the change already and a second add or
    // delete would give other bytes.
    const CliRun output = run(with(path("copy.xml"), strings({"-o", "out.xml"})));
    QCOMPARE(output.exitCode, 0);
    QCOMPARE(readAll(path("copy.xml")), exampleFile());
    QCOMPARE(readAll(path("out.xml")), written);

    // -o - and a FILE of -.
    const CliRun toStdout = run(with(path("copy.xml"), strings({"-o", "-"})));
    QCOMPARE(toStdout.exitCode, 0);
    QCOMPARE(toStdout.out, written);
    // Here the changed file goes to stdout without -o: with FILE read from stdin there is no file
    // to write in place.
    const CliRun fed = runFed(m_dir->path(), with(QStringLiteral("-")), exampleFile());
    QCOMPARE(fed.exitCode, 0);
    QCOMPARE(fed.err, QByteArray());
    QCOMPARE(fed.out, written);
    // Neither -o - nor the run from stdin may have touched the copy.
    QCOMPARE(readAll(path("copy.xml")), exampleFile());
}

// Commands run on a file that does not exist. Exit code 0 means that the file was created and
// lists as told; for 1 the listing is not looked at.
void TestCli::newFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE, missing, is inserted second
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("listed");
    QTest::newRow("add") << strings({"add", "main", "Text3", "Итого", "Нет"}) << 0 << QByteArray("Text3\tИтого\tНет\n");
    QTest::newRow("add to journal") << strings({"add", "journal", "Date1"}) << 0 << QByteArray("Date1\t***\n");
    // set names its field by data code and adds it when there is none, so it can start a file. The
    // dictionary that is not given becomes ***.
    QTest::newRow("set") << strings({"set", "main", "Text3", "--name", "Итого"}) << 0 << QByteArray("Text3\tИтого\t***\n");
    // remove, too, names a field by its code, but it has nothing to take away from a missing file,
    // so it counts as needing one.
    QTest::newRow("remove") << strings({"remove", "main", "Text3"}) << 1 << QByteArray();
    QTest::newRow("resave") << strings({"resave", "main"}) << 1 << QByteArray();
    QTest::newRow("edit") << strings({"edit", "main", "1", "--name", "x"}) << 1 << QByteArray();
    QTest::newRow("delete") << strings({"delete", "main", "1"}) << 1 << QByteArray();
    QTest::newRow("move") << strings({"move", "main", "1", "1"}) << 1 << QByteArray();
}

// add and import start a new configuration where FILE is missing, as the editor does; the
// others need the file.
void TestCli::newFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, listed);
    QStringList args = arguments;
    const QString created = path("new/Config.xml");
    // The folder has to exist: it is the file that may be missing, not the folder around it.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("new")));
    args.insert(1, created);
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    // The refusal names the file and leaves the folder empty.
    if (exitCode != 0) {
        QCOMPARE(r.err, "orvanta-cli: cannot read " + created.toUtf8() + ": no such file\n");
        QVERIFY(QDir(path("new")).isEmpty());
        return;
    }
    // Told, so that a mistyped FILE is seen.
    QCOMPARE(r.err, "orvanta-cli: created a new configuration " + created.toUtf8() + "\n");
    QCOMPARE(run({QStringLiteral("list"), created, arguments.at(1)}).out, listed);
    // The editor's new file: its own section's save gives it back.
    const QByteArray bytes = readAll(created);
    // A resave has to give the same bytes, so the new file already has the form that a save
    // writes.
    QCOMPARE(run({QStringLiteral("resave"), created, arguments.at(1)}).exitCode, 0);
    QCOMPARE(readAll(created), bytes);
    // Hidden entries are listed too: after creating and saving, the lock must be gone.
    QCOMPARE(QDir(path("new")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Config.xml")});
}

// Commands that must be turned down. Exit code 2 stands for a wrong call, 1 for a file that cannot
// be read or written; diff uses 2 for both. The message column holds a part of the line expected
// on stderr.
void TestCli::refusals_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<QString>("file");          // what FILE is: the example, missing, folder, empty
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    const QString example = QStringLiteral("example");
    const QString missing = QStringLiteral("missing");
    const QString empty = QStringLiteral("empty");
    QTest::newRow("unknown section") << strings({"list", "other"}) << example << 2 << QByteArray("unknown section 'other'");
    QTest::newRow("unknown format") << strings({"list", "main", "--format", "xml"}) << example << 2 << QByteArray("unknown format 'xml'");
    QTest::newRow("format twice") << strings({"list", "main", "--format", "csv", "--format", "json"}) << example << 2
                                  << QByteArray("--format is given 2 times");
    // --force exists, but list does not take it. The message points to the help of the command
    // that was called.
    QTest::newRow("option of another command") << strings({"list", "main", "--force"}) << example << 2
                                               << QByteArray("Unknown option 'force'; see orvanta-cli list --help");
    // The example's main section has two rows, so 3 is the first number beyond it.
    QTest::newRow("row out of range") << strings({"delete", "main", "3"}) << example << 2
                                      << QByteArray("row 3 is out of range (1 to 2); see orvanta-cli delete --help");
    QTest::newRow("row zero") << strings({"delete", "main", "0"}) << example << 2 << QByteArray("row 0 is out of range");
    QTest::newRow("row not a number") << strings({"delete", "main", "x"}) << example << 2
                                      << QByteArray("row 'x' is not a row number (plain decimal digits)");
    // Blanks, signs, leading zeros and digits of other scripts are refused, so a row has one
    // spelling only. A lenient number parser would take some of these and delete a row the user
    // may not have meant.
    QTest::newRow("row with a blank") << strings({"delete", "main", " 1"}) << example << 2 << QByteArray("row ' 1' is not a row number");
    QTest::newRow("row with a sign") << strings({"delete", "main", "+1"}) << example << 2 << QByteArray("row '+1' is not a row number");
    QTest::newRow("row with a leading zero") << strings({"delete", "main", "01"}) << example << 2
                                             << QByteArray("row '01' is not a row number");
    QTest::newRow("row of Arabic-Indic digits") << strings({"delete", "main", "١"}) << example << 2
                                                << QByteArray("is not a row number");
    // Twenty digits do not fit in 64 bits. The number has to be told as out of range, not wrap
    // around to a row that exists.
    QTest::newRow("row beyond any number") << strings({"delete", "main", "99999999999999999999"}) << example << 2
                                           << QByteArray("row 99999999999999999999 is out of range");
    // For --after the range begins at 0, the top, and ends at the number of rows, so 2 is still
    // allowed and 3 is not.
    QTest::newRow("after out of range") << strings({"add", "main", "T", "--after", "3"}) << example << 2
                                        << QByteArray("--after 3 is out of range (0 to 2)");
    QTest::newRow("after twice") << strings({"add", "main", "T", "--after", "1", "--after", "2"}) << example << 2
                                 << QByteArray("--after is given 2 times");
    QTest::newRow("force twice") << strings({"resave", "main", "--force", "--force"}) << example << 2
                                 << QByteArray("--force is given 2 times");
    // The short and the long form are the same option, so one of each counts as two.
    QTest::newRow("output twice, short and long") << strings({"resave", "main", "-o", "a.xml", "--output", "b.xml"}) << example
                                                  << 2 << QByteArray("--output is given 2 times");
    QTest::newRow("empty data code") << strings({"add", "main", ""}) << example << 2 << QByteArray("the data code is empty");
    // The journal section has no dictionary column. The value is refused, not dropped silently.
    QTest::newRow("dictionary without one") << strings({"add", "journal", "T", "n", "Да"}) << example << 2
                                            << QByteArray("section journal has no dictionary");
    QTest::newRow("text outside code page 1251") << strings({"add", "main", "T", "名前"}) << example << 2
                                                 << QByteArray("the name: character U+540D is not in code page 1251");
    // One character more than allowed: 32768 against 32767.
    QTest::newRow("a name longer than the picker takes") << QStringList{QStringLiteral("add"), QStringLiteral("main"),
                                                                        QStringLiteral("T"), QString(32768, u'x')}
                                                         << example << 2 << QByteArray("the name: 32768 characters, more than the 32767");
    QTest::newRow("edit without a value") << strings({"edit", "main", "1"}) << example << 2
                                          << QByteArray("none is given");
    // The new values are given by options, so a fourth argument behind the row is a mistake and
    // not a data code.
    QTest::newRow("edit in the old form") << strings({"edit", "main", "1", "Text9"}) << example << 2
                                          << QByteArray("edit takes FILE SECTION ROW");
    QTest::newRow("edit row out of range") << strings({"edit", "main", "3", "--code", "T"}) << example << 2
                                           << QByteArray("row 3 is out of range");
    QTest::newRow("edit empty data code") << strings({"edit", "main", "1", "--code", ""}) << example << 2
                                          << QByteArray("the data code is empty");
    QTest::newRow("edit dictionary without one") << strings({"edit", "additional", "1", "--dictionary", "Да"}) << example << 2
                                                 << QByteArray("section additional has no dictionary");
    QTest::newRow("edit text outside code page 1251") << strings({"edit", "main", "1", "--dictionary", "名"}) << example << 2
                                                      << QByteArray("code page 1251");
    // A control character an XML file cannot hold (a NUL cannot be an argument).
    for (char16_t c = 1; c < 0x20; ++c) {
        // Tab, line feed and carriage return are the control characters below U+0020 that XML
        // allows, so they are left out here.
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        const QString value = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        // Builds the expected text with four upper-case hex digits: 0x1F becomes U+001F.
        const QByteArray refused = "control character U+" + QByteArray::number(unsigned(c), 16).rightJustified(4, '0').toUpper()
                + ", which XML cannot hold";
        const char *const what[] = {"data code", "name", "dictionary"};
        // Spreads the characters over the three fields: U+0001 goes into the name, U+0002 into the
        // dictionary, U+0003 into the data code. Each field is covered without a row for every
        // pairing.
        const int at = c % 3;
        QStringList add = strings({"add", "main", "T", "n", "Да"});
        // The first two entries are the command and the section, so 2, 3 and 4 are the data code,
        // the name and the dictionary, in the order of what[].
        add[2 + at] = value;
        QTest::addRow("add, U+%04X in the %s", unsigned(c), what[at]) << add << example << 2
                << QByteArray("the ") + what[at] + ": " + refused;
        const char *const option[] = {"--code", "--name", "--dictionary"};
        // The same character through edit, which takes the value behind an option, so both ways
        // into a field are checked.
        QTest::addRow("edit, U+%04X in the %s", unsigned(c), what[at])
                << QStringList{QStringLiteral("edit"), QStringLiteral("main"), QStringLiteral("1"),
                               QString::fromLatin1(option[at]), value}
                << example << 2 << QByteArray("the ") + what[at] + ": " + refused;
    }
    QTest::newRow("edit name twice") << strings({"edit", "main", "1", "--name", "a", "--name", "b"}) << example << 2
                                     << QByteArray("--name is given 2 times");
    QTest::newRow("move target out of range") << strings({"move", "main", "1", "3"}) << example << 2
                                              << QByteArray("target row 3 is out of range (1 to 2)");
    QTest::newRow("move target not a number") << strings({"move", "journal", "1", "-"}) << example << 2
                                              << QByteArray("target row '-' is not a row number");
    QTest::newRow("move without a target") << strings({"move", "main", "1"}) << example << 2
                                           << QByteArray("move takes FILE SECTION ROW TO");
    // With no rows there is no valid range to name, so the message says that the section is empty.
    QTest::newRow("empty section, edit") << strings({"edit", "main", "1", "--name", "x"}) << empty << 2
                                         << QByteArray("section main has no rows to edit");
    QTest::newRow("empty section, move") << strings({"move", "additional", "1", "1"}) << empty << 2
                                         << QByteArray("section additional has no rows to move");
    QTest::newRow("missing file for move") << strings({"move", "main", "1", "2"}) << missing << 1 << QByteArray("missing.xml: no such file");
    QTest::newRow("missing file") << strings({"list", "main"}) << missing << 1 << QByteArray("missing.xml: no such file");
    // The folder itself is given as FILE. It exists, so the message is not that of a missing file.
    QTest::newRow("folder") << strings({"resave", "main"}) << QStringLiteral("folder") << 1 << QByteArray("not a regular file");
    QTest::newRow("check with a section") << strings({"check", "main"}) << example << 2 << QByteArray("check takes FILE");
    QTest::newRow("check of a missing file") << strings({"check"}) << missing << 1 << QByteArray("no such file");
    // The target is the current folder, which cannot be replaced by a file. This is a failure to
    // write, hence 1 and not 2.
    QTest::newRow("export to a folder") << strings({"export", "main", "-o", "."}) << example << 1
                                        << QByteArray("Couldn't create the file! (");
    QTest::newRow("export to FILE itself") << strings({"export", "main", "-o", "fields.xml"}) << example << 1
                                           << QByteArray("fields.xml: it is the configuration exported, which the CSV would replace");
    // Another spelling of the same file: comparing the two names as text would miss it, and the
    // CSV would overwrite the configuration.
    QTest::newRow("export to FILE by a longer path") << strings({"export", "main", "--output", "./fields.xml"}) << example << 1
                                                     << QByteArray("it is the configuration exported");
    // The inserted FILE is - as well, so the command is diff - -. stdin can be read once, so it
    // cannot serve as both sides.
    QTest::newRow("diff with itself as stdin twice") << strings({"diff", "-"}) << QStringLiteral("stdin") << 2
                                                     << QByteArray("only one of A and B");
    // The missing file is inserted as A, in front of fields.xml. diff answers with 2, where the
    // other commands give 1 for a file that is missing.
    QTest::newRow("diff of a missing file") << strings({"diff", "fields.xml"}) << missing << 2 << QByteArray("no such file");
    QTest::newRow("diff with an unknown section") << strings({"diff", "fields.xml", "other"}) << example << 2
                                                  << QByteArray("unknown section 'other'");
}

// Each refusal says why, naming the absolute path where there is one, and writes nothing.
void TestCli::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    // Turns the word in the file column into the path to pass. "example" needs no branch, as
    // fields.xml is there already; "empty" overwrites it with a configuration whose sections have
    // no rows.
    QString given = source();
    if (file == u"missing")
        given = path("missing.xml");
    else if (file == u"folder")
        given = m_dir->path();
    else if (file == u"empty")
        QVERIFY(writeAll(given, readAll(QStringLiteral(ORVANTA_TEST_DATA "/empty.xml"))));
    else if (file == u"stdin")
        given = QStringLiteral("-");
    // The row with 32768 characters does not fit on a Windows command line. There it is skipped,
    // since the program would never start.
    if (arguments.join(QString()).size() > longestArgument())
        QSKIP("the arguments are longer than a command line holds here");
    // Read after the set-up above, because the "empty" rows change the file on purpose.
    const QByteArray before = readAll(source());
    QStringList args = arguments;
    args.insert(1, given);
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith("orvanta-cli: "), r.err.constData());
    QVERIFY2(r.err.contains(message), r.err.constData());
    // Exactly one line, so the refusal brings neither a usage text nor a second message with it.
    QCOMPARE(r.err.count('\n'), 1);
    // Failures on files must name the full path, even where the argument was relative such as "."
    // or fields.xml.
    if (exitCode == 1)
        QVERIFY2(r.err.contains(QDir::toNativeSeparators(m_dir->path()).toUtf8()), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readAll(source()), before);
    // No target such as a.xml, no missing.xml and no lock file may have appeared.
    QCOMPARE(entries(), QStringList{QStringLiteral("fields.xml")});
}

// Files holding something that a save cannot keep. The findings are listed without the path, which
// the test puts in front; an empty list means that the save must go through without --force.
void TestCli::losses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<QStringList>("lost");       // "LINE:COLUMN: what"; none: the save loses nothing
    QTest::addColumn<QByteArray>("listed");      // the section after --force

    const QByteArray behindEnd = exampleWith("<P3>Фамилия</P3>", "<P3/>");
    const QString behindEndLine = QStringLiteral("6:1: field 2 of the Journal section (POS1) stands behind the section's end; "
                                                 "saving the Journal section drops it");
    // resave keeps the first field's empty name as it is; the add in the next row writes it as
    // ***.
    QTest::newRow("a field behind the end, resave") << behindEnd << strings({"resave", "journal"})
                                                    << QStringList{behindEndLine} << QByteArray("Text1\t\n");
    QTest::newRow("a field behind the end, add") << behindEnd << strings({"add", "journal", "Text5", "x"})
                                                 << QStringList{behindEndLine} << QByteArray("Text1\t***\nText5\tx\n");
    // The fields behind the journal's end survive a save of main, so nothing is lost and no
    // --force is needed.
    QTest::newRow("a field behind the end of another section") << behindEnd << strings({"add", "main", "T"})
                                                               << QStringList{}
                                                               << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\nT\t***\t***\n");
    // The field without a code takes no part in the new section: after the add, Text1 is the
    // single row.
    QTest::newRow("a field without a data code") << exampleWith("<P1>Number1</P1>", "<P1/>")
        << strings({"add", "additional", "Text1", "Имя"})
        << QStringList{QStringLiteral("18:1: field 1 of the Additional section (POS3) has no data code; "
                                      "saving the Additional section drops it")}
        << QByteArray("Text1\tИмя\n");
    // Code page 1251 cannot hold U+4E2D, so the example is decoded first and the input written as
    // UTF-16. The place 19:6 counts characters: four for <P2>, one for the first letter, then the
    // foreign one.
    QString wide = orvanta::fromCp1251(exampleFile());
    wide.replace(QStringLiteral("Код"), QStringLiteral("К\u4e2dд"));
    QTest::newRow("a character turned into ?") << utf16WithMark(wide) << strings({"resave", "additional"})
        << QStringList{QStringLiteral("19:6: character U+4E2D is not in code page 1251 and becomes \"?\"")}
        << QByteArray("Number1\tК?д\n");
    QTest::newRow("a character of a UTF-8 file turned into ?") << utf8ExampleWith("Код", "К\u4e2dд")
        << strings({"resave", "additional"})
        << QStringList{QStringLiteral("19:6: character U+4E2D is not in code page 1251 and becomes \"?\"")}
        << QByteArray("Number1\tК?д\n");
    // The length 5 is given because the text begins with a zero byte, which would otherwise end it
    // at once.
    QTest::newRow("text behind a zero byte") << exampleFile() + QByteArray("\0tail", 5) << strings({"edit", "main", "1", "--name", "x"})
        << QStringList{QStringLiteral("22:1: zero byte: the text ends here; what stands behind it is dropped")}
        << QByteArray("Number3\tx\tНет\nText4\t***\tДа\n");
    QTest::newRow("P0 and P007") << exampleWith("</POS2>", "<P0>a</P0>\r\n<P007>b</P007>\r\n</POS2>") << strings({"move", "main", "1", "2"})
        << QStringList{QStringLiteral("16:1: element <P0> is not written back"), QStringLiteral("17:1: element <P007> is not written back")}
        << QByteArray("Text4\t***\tДа\nNumber3\tСумма\tНет\n");
    // The loss is in additional while journal is saved: a save writes the whole file anew, so what
    // it cannot write back counts in any section.
    QTest::newRow("a second P2") << exampleWith("</POS3>\r\n", "<P2>second</P2>\r\n</POS3>\r\n") << strings({"delete", "journal", "1"})
        << QStringList{QStringLiteral("20:1: a second <P2> is not read")} << QByteArray("Date2\tДата & время\n");
    QTest::newRow("text behind the root") << exampleFile() + "trailer" << strings({"resave", "main"})
        << QStringList{QStringLiteral("22:1: text behind the root's end is not read")}
        << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\n");
    // Other line ends change the bytes but lose nothing, so the save is not refused.
    QTest::newRow("layout alone: LF line ends") << QByteArray(exampleFile()).replace("\r\n", "\n") << strings({"resave", "main"})
        << QStringList{} << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\n");
}

// A save that would lose what check reports writes nothing and exits 3, telling the findings;
// --force writes and tells them as warnings.
void TestCli::losses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lost);
    QFETCH(QByteArray, listed);
    QVERIFY(writeAll(source(), bytes));
    QStringList args = arguments;
    args.insert(1, source());
    // Puts the expected lines together as PREFIX FILE:LINE:COLUMN: what. The refusal and the
    // forced save tell the same findings and differ in the prefix alone.
    const auto findings = [&](const QString &prefix) {
        QByteArray out;
        for (const QString &line : lost)
            out += (prefix + source() + u':' + line + u'\n').toUtf8();
        return out;
    };
    // The refusal has to leave the bytes alone, since the forced run below starts from the same
    // file.
    if (!lost.isEmpty()) {
        const CliRun refused = run(args);
        QCOMPARE(refused.exitCode, 3);
        QCOMPARE(refused.out, QByteArray());
        QCOMPARE(refused.err, findings(QStringLiteral("orvanta-cli: "))
                 + "orvanta-cli: nothing written to " + source().toUtf8() + ": saving the " + arguments.at(1).toUtf8()
                 + " section would lose what is told above; --force writes it all the same\n");
        QCOMPARE(readAll(source()), bytes);
        QCOMPARE(entries(), QStringList{QStringLiteral("fields.xml")});
    }
    // Runs for each row. Where nothing is lost, findings() is empty, so stderr must be empty as
    // well: --force alone gives no warning.
    const CliRun forced = run(args + QStringList{QStringLiteral("--force")});
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(forced.err, findings(QStringLiteral("orvanta-cli: warning: ")));
    QCOMPARE(run({QStringLiteral("list"), source(), arguments.at(1)}).out, listed);
}

// The printed text is the change to the rows in the form diff uses. resave changes no row and so
// prints nothing.
void TestCli::dryRun_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("printed");
    const QByteArray example = exampleFile();
    QTest::newRow("resave") << example << strings({"resave", "main"}) << 0 << QByteArray();
    // The number is the row in the new order: added after row 1, the field is row 2.
    QTest::newRow("add") << example << strings({"add", "main", "T", "--after", "1"}) << 0
                         << QByteArray("main: added 2: T\t***\t***\n");
    QTest::newRow("delete") << example << strings({"delete", "journal", "2"}) << 0
                            << QByteArray("journal: removed 2: Date2\tДата & время\n");
    // A change takes two lines, first the old values and then the new ones.
    QTest::newRow("edit") << example << strings({"edit", "main", "1", "--name", "Итог"}) << 0
                          << QByteArray("main: changed 1: Number3\tСумма\tНет\nmain: into 1: Number3\tИтог\tНет\n");
    QTest::newRow("move") << example << strings({"move", "main", "1", "2"}) << 0
                          << QByteArray("main: moved 1 -> 2: Number3\tСумма\tНет\n");
    // Although -o - is given, stdout holds the change and not the file.
    QTest::newRow("to stdout") << example << strings({"delete", "additional", "1", "-o", "-"}) << 0
                               << QByteArray("additional: removed 1: Number1\tКод\n");
    // What the save drops from the file is the change too.
    QTest::newRow("with a loss") << exampleWith("<P3>Фамилия</P3>", "<P3/>") << strings({"resave", "journal"}) << 3
                                 << QByteArray();
    // The removed field is shown as it was read, with its empty name and not with ***. The second
    // field, dropped by the save itself, is told as a warning on stderr.
    QTest::newRow("with a loss, forced") << exampleWith("<P3>Фамилия</P3>", "<P3/>") << strings({"delete", "journal", "1", "--force"})
                                         << 0 << QByteArray("journal: removed 1: Text1\t\n");
}

// --dry-run prints the change as diff does and writes nothing, not even the lock.
void TestCli::dryRun()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, printed);
    QVERIFY(writeAll(source(), bytes));
    QStringList args = arguments;
    args.insert(1, source());
    const CliRun r = run(args + QStringList{QStringLiteral("--dry-run")});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, printed);
    // stderr is empty exactly when the run succeeds without --force: the refused row tells its
    // losses there, and the forced one its warnings.
    QCOMPARE(r.err.isEmpty(), exitCode == 0 && !arguments.contains(QStringLiteral("--force")));
    QCOMPARE(readAll(source()), bytes);
    // No lock file either, so a dry run does not get in the way of a program that is saving.
    QCOMPARE(entries(), QStringList{QStringLiteral("fields.xml")});
}

// What the program does before any command runs. Help that was asked for goes to stdout with 0;
// the same usage after a call without arguments goes to stderr with 2.
void TestCli::conventions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const QByteArray usage = "Usage: orvanta-cli COMMAND [OPTIONS] ARGUMENTS\n";
    QTest::newRow("no arguments: the usage on stderr") << QStringList{} << 2 << QByteArray() << usage;
    QTest::newRow("--help") << strings({"--help"}) << 0 << usage << QByteArray();
    QTest::newRow("--version") << strings({"--version"}) << 0 << QByteArray("orvanta-cli 1.0.0.1\n") << QByteArray();
    QTest::newRow("unknown command") << strings({"rename"}) << 2 << QByteArray()
                                     << QByteArray("orvanta-cli: unknown command 'rename'; see orvanta-cli --help\n");
    QTest::newRow("an option first") << strings({"--after", "1"}) << 2 << QByteArray()
                                     << QByteArray("orvanta-cli: a command comes first, not the option '--after'; see orvanta-cli --help\n");
}

void TestCli::conventions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const CliRun r = run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    // The expected text is a beginning, because the usage goes on after its first line. Every text
    // starts with an empty one, so an empty expectation is checked separately.
    QVERIFY2(r.out.startsWith(out) && (out.isEmpty() ? r.out.isEmpty() : true), r.out.constData());
    QVERIFY2(r.err.startsWith(err) && (err.isEmpty() ? r.err.isEmpty() : true), r.err.constData());
}

// Each command has its own help, naming its own arguments and options only.
void TestCli::commandHelp()
{
    // For each command: the arguments its usage line shows, an option its help must name and one
    // that belongs to other commands. export stands here twice to check a second pair.
    const struct { const char *command, *usage, *option, *foreign; } helps[] = {
        {"list", "FILE SECTION", "--format", "--force"},
        {"check", "FILE", "--help", "--output"},
        {"export", "FILE SECTION", "--output", "--dry-run"},
        {"diff", "A B [SECTION]", "--output", "--force"},
        {"add", "FILE SECTION CODE [NAME [DICTIONARY]]", "--after", "--code"},
        {"edit", "FILE SECTION ROW", "--dictionary", "--after"},
        {"delete", "FILE SECTION ROW", "--dry-run", "--name"},
        {"move", "FILE SECTION ROW TO", "--force", "--after"},
        {"import", "FILE SECTION CSV", "--output", "--after"},
        {"resave", "FILE SECTION", "--dry-run", "--code"},
        {"set", "FILE SECTION CODE", "--after <CODE>", "--code"},
        {"remove", "FILE SECTION CODE", "--format", "--after"},
        {"apply", "FILE CHANGES", "--format", "--name"},
        {"export", "FILE SECTION", "--delimiter", "--force"},
    };
    for (const auto &h : helps) {
        const CliRun r = run({QLatin1String(h.command), QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        // The usage is compared up to the line break, so an argument too many or too few fails.
        QVERIFY2(r.out.startsWith(QByteArray("Usage: orvanta-cli ") + h.command + " [OPTIONS] " + h.usage + "\n"), r.out.constData());
        QVERIFY2(r.out.contains(h.option), h.command);
        QVERIFY2(!r.out.contains(h.foreign), h.command);
        QCOMPARE(r.err, QByteArray());
    }
}

// The man page and the bash completion name every command and every option its help names.
void TestCli::manualAndCompletionKeepUp()
{
    const QByteArray manual = readAll(QStringLiteral(ORVANTA_TEST_DATA "/../../docs/man/orvanta-cli.1"));
    const QByteArray completion = readAll(QStringLiteral(ORVANTA_TEST_DATA "/../../desktop/orvanta-cli.bash-completion"));
    const QByteArray general = run({QStringLiteral("--help")}).out;
    // Takes the command list out of the general help: from behind the heading, which is 10
    // characters long with its line break, to the next blank line.
    const qsizetype from = general.indexOf("Commands:\n") + 10;
    const QList<QByteArray> lines = general.mid(from, general.indexOf("\n\n", from) - from).split('\n');
    // Should the heading or the layout of the help change, the cut above would give too few lines
    // and the loop would test next to nothing.
    QVERIFY(lines.size() >= 10);
    for (const QByteArray &line : lines) {
        const QByteArray command = line.trimmed().split(' ').first();
        QVERIFY2(manual.contains(".B orvanta\\-cli " + command + "\n"), command.constData());
        // The commands stand between quotes in the completion script. 16 is the length of the text
        // searched for, so the position is right behind the opening quote.
        const qsizetype commandsAt = completion.indexOf("local commands=\"") + 16;
        const QList<QByteArray> completed = completion.mid(commandsAt, completion.indexOf('"', commandsAt) - commandsAt).split(' ');
        QVERIFY2(completed.contains(command), command.constData());
        // The completion's line for this command lists each of its options.
        QByteArray options;
        for (const QByteArray &optionsLine : completion.split('\n')) {
            // Finds the case branch for the command: its name must be bounded by the line's start,
            // a blank or a bar, and by a blank, a bar or a closing bracket. So a name that is part
            // of a longer word does not count.
            if (optionsLine.contains("options=") && QRegularExpression(QStringLiteral("(^|[ |])%1([ |)])").arg(QLatin1String(command)))
                                                            .match(QString::fromUtf8(optionsLine)).hasMatch())
                options = optionsLine;
        }
        QVERIFY2(!options.isEmpty(), command.constData());
        const QByteArray help = run({QString::fromUtf8(command), QStringLiteral("--help")}).out;
        const QRegularExpression option(QStringLiteral("--([a-z-]+)"));
        // Looks from "Options:" on, so that names in the usage line or the description are not
        // taken for options.
        for (const QRegularExpressionMatch &m : option.globalMatch(QString::fromUtf8(help.mid(help.indexOf("Options:"))))) {
            const QByteArray name = m.captured(0).toUtf8();
            QVERIFY2(options.contains(name), (command + " " + name).constData());
            // The man page writes each dash with a backslash in front, so --dry-run is looked for
            // as \-\-dry\-run.
            QVERIFY2(manual.contains(QByteArray(name).replace("-", "\\-")), (command + " " + name).constData());
        }
    }
}

// One row for each kind of output. Each must fail when it cannot be written, with the code the
// command uses for trouble.
void TestCli::failedStdout_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<int>("exitCode");
    QTest::newRow("list") << strings({"list", "main"}) << 1;
    QTest::newRow("list --format json") << strings({"list", "main", "--format", "json"}) << 1;
    QTest::newRow("check") << QStringList{QStringLiteral("check")} << 1;
    QTest::newRow("export") << strings({"export", "journal"}) << 1;
    QTest::newRow("add -o -") << strings({"add", "main", "T", "-o", "-"}) << 1;
    QTest::newRow("--dry-run") << strings({"delete", "main", "1", "--dry-run"}) << 1;
    // diff exits with 1 for a difference in the usual convention, so its failures are 2.
    QTest::newRow("diff, whose trouble is 2") << strings({"diff", ORVANTA_TEST_DATA "/empty.xml"}) << 2;
    QTest::newRow("--help") << strings({"--help"}) << 1;
}

// A full disk and a closed stdout are failures: a script must not go on with half a list.
void TestCli::failedStdout()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    // An unchanged example gives check nothing to print, and a command that prints nothing cannot
    // fail to. The added text makes it report a finding.
    if (QTest::currentDataTag() == QByteArray("check"))
        QVERIFY(writeAll(source(), exampleFile() + "trailer")); // so that check prints
    QStringList args = arguments;
    // --help stands alone; inserting FILE behind it would make another call.
    if (arguments.first() != u"--help")
        args.insert(1, source());
    const QByteArray before = readAll(source());

    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    // /dev/full takes an open but fails each write with "No space left on device", which stands in
    // for a full disk.
    const CliRun full = runFed(m_dir->path(), args, {}, QStringLiteral("/dev/full"));
    QCOMPARE(full.exitCode, exitCode);
    QVERIFY2(full.err.endsWith("orvanta-cli: cannot write the standard output: No space left on device\n"), full.err.constData());

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    if (shell.isEmpty())
        QSKIP("no sh to start orvanta-cli with its stdout closed");
    // The shell closes descriptor 1 and then becomes orvanta-cli by exec: $0 is the program and $@
    // its arguments. The exit code is therefore the program's own.
    const CliRun closed = runCli(m_dir->path(), args, kCliTimeoutMs, 0,
                                 {shell, QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" >&-")});
    QCOMPARE(closed.exitCode, exitCode);
    QVERIFY2(closed.err.endsWith("orvanta-cli: cannot write the standard output: Bad file descriptor\n"), closed.err.constData());
    // Neither failure may have changed FILE, not even for add and delete.
    QCOMPARE(readAll(source()), before);
}

// With stdout closed, the file written in place is not taken for stdout, nor stdout for it.
void TestCli::closedStdoutWritesNoFileThrough()
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    if (shell.isEmpty())
        QSKIP("no sh to start orvanta-cli with its stdout closed");
    // The system gives a newly opened file the lowest free descriptor. With stdout closed that is
    // 1, so without care the program's output could end up in the configuration.
    const CliRun closed = runCli(m_dir->path(), {QStringLiteral("add"), source(), QStringLiteral("additional"), QStringLiteral("Text2")},
                                 kCliTimeoutMs, 0, {shell, QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" >&-")});
    QVERIFY2(closed.exitCode == 0, qPrintable(closed.ending));
    QCOMPARE(closed.err, QByteArray());
    // Both checks look at the written file: the new field is there, and check finds nothing
    // foreign in it.
    QCOMPARE(run({QStringLiteral("list"), source(), QStringLiteral("additional")}).out, QByteArray("Number1\tКод\nText2\t***\n"));
    QCOMPARE(run({QStringLiteral("check"), source()}).exitCode, 0);
}

// While another writer holds the lock, orvanta-cli says once that it waits, and when the wait
// runs out that nothing is written, who holds the lock and where; a lock file removed and made
// anew in a tight loop, which it never finds free, ends the wait the same way. Only the
// generous deadline of runCli() guards against a wait that never ends.
namespace {

// Held: the test's own lock with its file in place. FolderHeld: the same lock after its file has
// been removed. Churned: a thread that keeps replacing the lock file.
enum class LockState { Held, FolderHeld, Churned };

} // namespace

// Needed for the LockState column and its QFETCH.
Q_DECLARE_METATYPE(LockState)

void TestCli::lockWaitRunsOut_data()
{
    QTest::addColumn<LockState>("state");
    QTest::newRow("held by another writer") << LockState::Held;
    // The lock file removed while its writer holds the folder: no lock file is there to name.
    QTest::newRow("the folder held, no lock file") << LockState::FolderHeld;
    QTest::newRow("removed and made again in a tight loop") << LockState::Churned;
}

void TestCli::lockWaitRunsOut()
{
    QFETCH(LockState, state);
    const bool churned = state == LockState::Churned;
    const QString lockPath = source() + QStringLiteral(".lock");
    // Made for each state but locked only in the else branch, so in the churned state it stays out
    // of the way.
    orvanta::ConfigurationLock held(source());
    std::atomic<bool> stop{false};
    std::unique_ptr<QThread> churn;
    std::atomic<int> made{0};
    if (churned) {
        // The result is -1 when not a single round worked, which is checked after the run.
        churn.reset(QThread::create([&] { made = churnLockFile(lockPath, stop); }));
        churn->start();
        // Waits until the lock file is there; otherwise the program could start first and find
        // FILE free.
        QTRY_VERIFY(QFile::exists(lockPath));
    } else {
        // This test process is itself the other writer, which is why its own name and process
        // number are expected in the message below.
        QVERIFY(held.tryLock());
        // Removing the file does not release the lock on the folder, so the program must still
        // wait. Systems that refuse to remove a held lock file have no such state.
        if (state == LockState::FolderHeld && !QFile::remove(lockPath))
            QSKIP("a held lock file cannot be removed here, and no folder is locked");
    }
    CliCall call;
    call.folder = m_dir->path();
    call.arguments = QStringList{QStringLiteral("add"), source(), QStringLiteral("main"), QStringLiteral("T")};
    // Shortens the program's wait to the 0.3 s that the messages below name, so the test does not
    // take the full default time.
    call.environment = QStringList{kShortLockWait};
    const CliRun r = runCli(call);
    // Stopped before the checks: a failed check returns at once, and the thread must not go on
    // running after that.
    stop = true;
    if (churn)
        churn->wait();
    QVERIFY2(made >= 0, "the lock file could not be churned here");
    QVERIFY2(r.exitCode == 1, qPrintable(r.ending + u' ' + QString::fromUtf8(r.err)));
    const QString err = QString::fromUtf8(r.err);
    const QString failed = QStringLiteral("orvanta-cli: Couldn't create the file! (%1: ").arg(source());
    // The line break in front shows that the failure is a line of its own behind the one about
    // waiting.
    QVERIFY2(err.contains(u'\n' + failed) && err.endsWith(QStringLiteral(")\n")), r.err.constData());
    QCOMPARE(readAll(source()), exampleFile());
    // Which message comes depends on the moment the program looked at the lock, so parts are
    // checked here and not the full text.
    if (churned) {
        // Held by the churning thread, or on Windows marked for deletion: a busy lock either way.
        QVERIFY2(err.startsWith(QStringLiteral("orvanta-cli: waiting up to 0.3 s to write %1: ").arg(source())), r.err.constData());
        QVERIFY2(err.contains(QStringLiteral("the lock %1 cannot be taken: ").arg(lockPath))
                         || err.contains(QStringLiteral("its lock %1 is still held").arg(lockPath)),
                 r.err.constData());
        return;
    }
    // Without a lock file there is nothing to name but the folder.
    const QString which = state == LockState::FolderHeld
            ? QStringLiteral("it holds the lock on the folder %1").arg(QDir::toNativeSeparators(m_dir->path()))
            : QStringLiteral("its lock %1 is still held").arg(QDir::toNativeSeparators(held.lockPath()));
    const QString busy = QStringLiteral("another program (%1, process %2) is saving the file: %3")
                                 .arg(QCoreApplication::applicationName()).arg(QCoreApplication::applicationPid())
                                 .arg(which);
    // The whole of stderr is compared, which proves that the waiting is told once. The same reason
    // stands in both lines.
    QCOMPARE(err, QStringLiteral("orvanta-cli: waiting up to 0.3 s to write %1: %2\n").arg(source(), busy) + failed + busy
                     + QStringLiteral(")\n"));
}

// The target being a folder makes the replacement fail even for root.
void TestCli::writeFailure()
{
    // A file cannot take the place of a folder, and no permission changes that.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Config.xml")));
    const CliRun r = run({QStringLiteral("add"), source(), QStringLiteral("main"), QStringLiteral("T"), QStringLiteral("-o"),
                          QStringLiteral("Config.xml")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("orvanta-cli: Couldn't create the file! (" + path("Config.xml").toUtf8() + ": "), r.err.constData());
    QVERIFY(QFileInfo(path("Config.xml")).isDir());
    // fields.xml and the folder: neither a temporary file nor a lock is left over from the failed
    // write.
    QCOMPARE(entries().size(), 2);
}

// The same input for a command that reads and one that writes. Both succeed, and the last column
// tells what the file holds afterwards.
void TestCli::cutShortWarns_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("written"); // what the file holds afterwards
    // Zeros behind the text only: they cut it short, and nothing is lost.
    const QByteArray zeros = exampleFile() + QByteArray(900, '\0');
    QTest::newRow("list") << strings({"list", "additional"}) << QByteArray("Number1\tКод\n") << zeros;
    // The save writes the text without the 900 zeros and needs no --force. In losses() the zero
    // byte has text behind it, and that is refused.
    QTest::newRow("set, which writes") << strings({"set", "additional", "Number1", "--name", "Имя"}) << QByteArray()
                                       << QByteArray(exampleFile()).replace(cp("<P2>Код</P2>"), cp("<P2>Имя</P2>"));
}

// A text cut short by a zero byte is read all the same: a warning, whether the command reads or writes.
void TestCli::cutShortWarns()
{
    // QFETCH makes a plain local copy, so FILE can be inserted into it directly.
    QFETCH(QStringList, command);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, written);
    QVERIFY(writeAll(source(), exampleFile() + QByteArray(900, '\0')));
    command.insert(1, source());
    const CliRun r = run(command);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, "orvanta-cli: " + source().toUtf8()
                     + ":22:1: warning: zero byte: the text ends here and is read as far as that (Error file)\n");
    QCOMPARE(r.out, out);
    QCOMPARE(readAll(source()), written);
}

// Two ways to tell that a text is UTF-8: the declaration, in either case of letters, and a
// byte-order mark.
void TestCli::utf8IsSavedAsCodePage1251_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("declared") << utf8ExampleWith();
    QTest::newRow("declared in lower case") << utf8ExampleWith().replace("UTF-8", "utf-8");
    // The declaration still says windows-1251 here, so the mark has to win over it.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + orvanta::fromCp1251(exampleFile()).toUtf8();
}

// Listed as the same text in code page 1251 is, and saved as that text.
void TestCli::utf8IsSavedAsCodePage1251()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeAll(source(), bytes));
    const CliRun listed = run({QStringLiteral("list"), source(), QStringLiteral("journal")});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out, QByteArray("Text1\tФамилия\nDate2\tДата & время\n"));
    QCOMPARE(listed.err, QByteArray());
    // check reports the encoding with 3, since a save would change the bytes. No character is
    // lost, so the resave below goes through without --force and without a warning.
    const CliRun checked = run({QStringLiteral("check"), source()});
    QCOMPARE(checked.exitCode, 3);
    QCOMPARE(checked.out, source().toUtf8() + ":1:1: the text is UTF-8; a save writes code page 1251\n");
    const CliRun resaved = run({QStringLiteral("resave"), source(), QStringLiteral("main")});
    QCOMPARE(resaved.exitCode, 0);
    QCOMPARE(resaved.err, QByteArray());
    // Saving main converts the whole file, declaration included, back to the example's bytes.
    QCOMPARE(readAll(source()), exampleFile());
}

// A command that writes adds a second line saying that nothing was written; list does not.
void TestCli::malformedFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<bool>("writes");
    QTest::newRow("list") << strings({"list", "main"}) << false;
    QTest::newRow("resave") << strings({"resave", "journal"}) << true;
    QTest::newRow("add") << strings({"add", "main", "T"}) << true;
    QTest::newRow("delete") << strings({"delete", "additional", "1"}) << true;
    QTest::newRow("import") << strings({"import", "main", "CSV"}) << true;
}

// Saving over a file that is not well-formed would lose it: an error with its place, and the
// file left as it was.
void TestCli::malformedFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, writes);
    const QByteArray bad = exampleWith("<P2>Сумма</P2>", "<P2>Сумма</P3>");
    QVERIFY(writeAll(source(), bad));
    QStringList args = arguments;
    args.insert(1, source());
    if (arguments.first() == u"import") {
        // A CSV that imports: the refusal is the file's.
        QVERIFY(writeAll(path("in.csv"), "code,name,dictionary\r\nT,n,Да\r\n"));
        // Replaces the placeholder of the data row. The CSV is valid, so the one error left to
        // report is that of FILE.
        args.last() = path("in.csv");
    }
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QByteArray expected = "orvanta-cli: " + source().toUtf8() + ":11:10: error: Start-end tags mismatch\n";
    if (writes)
        expected += "orvanta-cli: nothing written to " + source().toUtf8() + "\n";
    QCOMPARE(r.err, expected);
    QCOMPARE(readAll(source()), bad);
}

// Exit code 0 means that a save gives the same bytes, 3 that it would change something, and 1 that
// the text cannot be read. Line and column count from 1, and the column counts characters, not
// bytes.
void TestCli::check_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // "LINE:COLUMN: what", on stdout, or stderr for exit 1

    QTest::newRow("the example: every save writes it back") << exampleFile() << 0 << QStringList{};
    // The comment is 13 characters long, so the instruction behind it begins at column 14.
    QTest::newRow("comment and processing instruction")
        << exampleWith("<POS2>\r\n", "<POS2>\r\n<!-- note --><?app x?>\r\n") << 3
        << QStringList{QStringLiteral("10:1: comment is not written back"),
                       QStringLiteral("10:14: processing instruction <?app?> is not written back")};
    QTest::newRow("elements no save writes")
        << exampleWith("</POS3>\r\n", "<X>1</X>\r\n<P2>second</P2>\r\n</POS3>\r\n<POS1/>\r\n") << 3
        << QStringList{QStringLiteral("20:1: element <X> is not written back"),
                       QStringLiteral("21:1: a second <P2> is not read"),
                       QStringLiteral("23:1: a second <POS1> is not read")};
    // The inserted line moves everything behind it down by one, so the text behind the root is at
    // 23:1 and not at 22:1.
    QTest::newRow("text in a section and behind the root")
        << exampleWith("<POS3>\r\n", "<POS3>\r\nnote\r\n") + "trailer" << 3
        << QStringList{QStringLiteral("18:1: text in <POS3> is not written back"),
                       QStringLiteral("23:1: text behind the root's end is not read")};
    QTest::newRow("fields behind the end of a section")
        << exampleWith("<P3>Фамилия</P3>", "<P3/>") << 3
        << QStringList{QStringLiteral("6:1: field 2 of the Journal section (POS1) stands behind the section's end; "
                                      "saving the Journal section drops it")};
    QTest::newRow("field without a data code")
        << exampleWith("<P1>Number1</P1>", "<P1/>") << 3
        << QStringList{QStringLiteral("18:1: field 1 of the Additional section (POS3) has no data code; "
                                      "saving the Additional section drops it")};
    QString wide = orvanta::fromCp1251(exampleFile());
    wide.replace(QStringLiteral("Код"), QStringLiteral("К\u4e2dд"));
    QTest::newRow("characters turned into ?") << utf16WithMark(wide) << 3
        << QStringList{QStringLiteral("19:6: character U+4E2D is not in code page 1251 and becomes \"?\"")};
    QTest::newRow("text behind a zero byte") << exampleFile() + QByteArray("\0tail", 5) << 3
        << QStringList{QStringLiteral("22:1: zero byte: the text ends here; what stands behind it is dropped")};
    // The characters are the same as in the example and none is lost, yet the bytes differ, so the
    // encoding alone is a finding.
    QTest::newRow("UTF-16 alone") << utf16WithMark(orvanta::fromCp1251(exampleFile())) << 3
        << QStringList{QStringLiteral("1:1: the text is UTF-16; a save writes code page 1251")};
    QTest::newRow("UTF-16 big-endian alone") << utf16BigEndianWithMark(orvanta::fromCp1251(exampleFile())) << 3
        << QStringList{QStringLiteral("1:1: the text is UTF-16; a save writes code page 1251")};
    // The first reference takes columns 5 to 11 and the letter column 12, so the second one begins
    // at 13.
    QTest::newRow("numeric character references, each at its place")
        << exampleWith("<P2>Код</P2>", "<P2>&#1050;о&#x434;</P2>") << 3
        << QStringList{QStringLiteral("19:5: &#1050; is read as its text; a save writes it as &amp;#1050;"),
                       QStringLiteral("19:13: &#x434; is read as its text; a save writes it as &amp;#x434;")};
    // Every save writes the bytes back, yet the Additional section's save refuses them.
    QTest::newRow("a control character that a save refuses") << exampleWith("<P2>Код</P2>", "<P2>К\x01од</P2>") << 3
        << QStringList{QStringLiteral("19:6: field 1 of the Additional section (POS3) holds control character U+0001, "
                                      "which XML cannot hold; saving the Additional section is refused")};
    // The declaration is 45 characters long. At column 46 a save writes a carriage return, and
    // this file has its line feed there.
    QTest::newRow("layout: LF line ends") << QByteArray(exampleFile()).replace("\r\n", "\n") << 3
        << QStringList{QStringLiteral("1:46: layout differs from what a save writes")};
    QTest::newRow("layout: indentation") << exampleWith("<P1>Number3</P1>", "  <P1>Number3</P1>") << 3
        << QStringList{QStringLiteral("10:1: layout differs from what a save writes")};
    // Both declarations agree in their first 19 characters; at column 20 one ends and the other
    // goes on with its encoding.
    QTest::newRow("layout: another declaration") << exampleWith(kDeclaration, "<?xml version=\"1.0\"?>") << 3
        << QStringList{QStringLiteral("1:20: layout differs from what a save writes")};
    QTest::newRow("layout: an attribute") << exampleWith("<POS3>", "<POS3 a=\"1\">") << 3
        << QStringList{QStringLiteral("17:6: layout differs from what a save writes")};
    // The root tag, its text and "<POS" make 21 characters, so the section's number at column 22
    // is the first difference.
    QTest::newRow("layout: sections in another order")
        << crlf({kDeclaration, "<ZIRErire>VudaDov<POS2/>", "<POS1>", "<P1>1</P1>", "</POS1>", "<POS3/>", "</ZIRErire>"})
        << 3 << QStringList{QStringLiteral("2:22: layout differs from what a save writes")};
    QTest::newRow("not well-formed") << exampleWith("</POS2>", "</POS>") << 1
        << QStringList{QStringLiteral("16:1: error: Start-end tags mismatch")};
    // Two findings for one file: the encoding is told at the start and the lost character at its
    // own place, counted in characters although it takes three bytes.
    QTest::newRow("UTF-8 with a character turned into ?") << utf8ExampleWith("Код", "К\u4e2dд") << 3
        << QStringList{QStringLiteral("1:1: the text is UTF-8; a save writes code page 1251"),
                       QStringLiteral("19:6: character U+4E2D is not in code page 1251 and becomes \"?\"")};
    QTest::newRow("declared UTF-8 over code page 1251 bytes") << QByteArray(exampleFile()).replace("windows-1251", "UTF-8")
        << 1 << QStringList{QStringLiteral("5:5: error: byte that is not UTF-8 in a text declared UTF-8")};
    QTest::newRow("zero byte in an element") << exampleFile().first(74) + QByteArray("\0tail", 5) << 1
        << QStringList{QStringLiteral("3:3: error: zero byte: the text ends here, inside its markup "
                                      "(Error parsing start element tag)")};
    QTest::newRow("zero byte in a value") << exampleFile().first(106) + QByteArray("\0tail", 5) << 1
        << QStringList{QStringLiteral("5:7: error: zero byte: the text ends here, inside its markup "
                                      "(Element is not closed)")};
}

// Would a save change the file? Each finding at its place.
void TestCli::check()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QVERIFY(writeAll(source(), bytes));
    const CliRun r = run({QStringLiteral("check"), source()});
    QCOMPARE(r.exitCode, exitCode);
    QStringList expected;
    for (const QString &line : lines)
        expected << (exitCode == 1 ? QStringLiteral("orvanta-cli: ") : QString()) + source() + u':' + line;
    // Findings are the result of check and go to stdout; an error that keeps it from reading the
    // text goes to stderr. The other stream must stay empty.
    const QString output = QString::fromUtf8(exitCode == 1 ? r.err : r.out);
    QCOMPARE(output.split(u'\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(exitCode == 1 ? r.out : r.err, QByteArray());
    QCOMPARE(readAll(source()), bytes);
    QCOMPARE(entries(), QStringList{QStringLiteral("fields.xml")});

    // What check passes, every save writes back byte for byte.
    if (exitCode == 0) {
        // The three saves run one after the other on the same file, and after each one the bytes
        // must be the same.
        for (const QString &section : kSections) {
            QCOMPARE(run({QStringLiteral("resave"), source(), section}).exitCode, 0);
            QCOMPARE(readAll(source()), bytes);
        }
    }
}

// File names and values that cannot be passed as a QStringList, and standard streams that a shell
// has to close.
void TestCli::namesAndStreamsTold_data()
{
    // A shell line run in the test's folder: $CLI is orvanta-cli, $BAD a name with byte 0xFF.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // %1: the test's folder
    // The byte that cannot be decoded is shown as the four characters \xFF, so the message itself
    // stays readable.
    const QString badName = QStringLiteral("orvanta-cli: the file name %1/cfg\\xFF.xml is not valid in the system's encoding");
    QTest::newRow("add to a name not in the system's encoding")
            << QStringLiteral("\"$CLI\" add \"$BAD\" journal Text9 new") << 2 << badName;
    QTest::newRow("list of a name not in the system's encoding")
            << QStringLiteral("\"$CLI\" list \"$BAD\" journal") << 2 << badName;
    QTest::newRow("output to a name not in the system's encoding")
            << QStringLiteral("\"$CLI\" resave fields.xml journal -o \"$BAD\"") << 2 << badName;
    QTest::newRow("export to a name not in the system's encoding")
            << QStringLiteral("\"$CLI\" export fields.xml journal -o \"$BAD\"") << 2 << badName;
    // The shell passes the two quotes as an empty argument. It must be refused as a name and not
    // read as the current folder.
    QTest::newRow("list of an empty name") << QStringLiteral("\"$CLI\" list '' journal") << 2
                                           << QStringLiteral("orvanta-cli: an empty file name");
    QTest::newRow("output to an empty name") << QStringLiteral("\"$CLI\" resave fields.xml journal -o ''") << 2
                                             << QStringLiteral("orvanta-cli: an empty file name");
    // <&- closes stdin, which is told apart from an stdin that is open but empty, as /dev/null
    // gives it.
    QTest::newRow("list of a closed standard input") << QStringLiteral("\"$CLI\" list - journal <&-") << 1
            << QStringLiteral("orvanta-cli: cannot read the standard input: it is closed");
    QTest::newRow("add from a closed standard input") << QStringLiteral("\"$CLI\" add - journal T n -o out.xml <&-") << 1
            << QStringLiteral("orvanta-cli: cannot read the standard input: it is closed");
    QTest::newRow("list of an empty standard input") << QStringLiteral("\"$CLI\" list - journal </dev/null") << 1
            << QStringLiteral("orvanta-cli: the standard input is empty");
    QTest::newRow("add from an empty standard input") << QStringLiteral("\"$CLI\" add - journal T n -o out.xml </dev/null") << 1
            << QStringLiteral("orvanta-cli: the standard input is empty\norvanta-cli: nothing written to %1/out.xml");
    // A value's bytes as given: not read as U+FFFD, nor without the mark the system's decoding drops.
    QTest::newRow("a name that is not UTF-8") << QStringLiteral("\"$CLI\" add fields.xml journal Text9 \"$BAD\"") << 2
            << QStringLiteral("orvanta-cli: the name cfg\\xFF.xml is not UTF-8; see orvanta-cli add --help");
    // printf turns the octal numbers into the bytes EF BB BF. Decoded carelessly, the name would
    // be empty and the field saved as ***.
    QTest::newRow("a name that is a byte-order mark alone")
            << QStringLiteral("\"$CLI\" add fields.xml journal Text9 \"$(printf '\\357\\273\\277')\"") << 2
            << QStringLiteral("orvanta-cli: the name is only a byte-order mark (U+FEFF); see orvanta-cli add --help");
    // Without the refusal the mark would be dropped and the existing field Text1 changed, although
    // the code given was another one.
    QTest::newRow("a data code behind a byte-order mark")
            << QStringLiteral("\"$CLI\" set fields.xml journal \"$(printf '\\357\\273\\277Text1')\" --name x") << 2
            << QStringLiteral("orvanta-cli: the data code begins with a byte-order mark (U+FEFF); see orvanta-cli set --help");
}

// Told as what they are, with nothing written: no file of another name, no empty output.
void TestCli::namesAndStreamsTold()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
#ifdef Q_OS_WIN
    QSKIP("file names are UTF-16 on Windows, and the standard input is not closed from a shell here");
#endif
    const QByteArray before = readAll(source());
    // Taken as a list, so that an out.xml or a wrongly decoded file name created by the command is
    // noticed.
    const QStringList entriesBefore = entries();
    // orvanta-cli is $CLI to the command (and $0 to the shell).
    CliCall call;
    call.folder = m_dir->path();
    // The script sets BAD first and then runs the command of the data row. printf makes the byte
    // 0xFF out of octal 377, since the test's own strings cannot hold it.
    call.wrapper = QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("BAD=$(printf 'cfg\\377.xml'); ") + command};
    call.environment = QStringList{QStringLiteral("CLI=") + QStringLiteral(ORVANTA_CLI)};
    const CliRun shell = runCli(call);
    QCOMPARE(shell.exitCode, exitCode);
    // replace() and not arg(), because several messages have no %1 and arg() would warn about
    // them.
    QCOMPARE(QString::fromUtf8(shell.err), QString(message).replace(QStringLiteral("%1"), m_dir->path()) + u'\n');
    QCOMPARE(shell.out, QByteArray());
    QCOMPARE(entries(), entriesBefore);
    QCOMPARE(readAll(source()), before);
}

// Builds the rows as each command with each kind of empty file, 3 times 10.
void TestCli::emptyFileIsNoConfiguration_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("writes"); // a writing command, which then says that nothing is written
    // A byte-order mark alone is no text either, so a file of two or three bytes counts as empty
    // as well.
    const struct { const char *tag; QByteArray bytes; } empties[] = {
        {"0 bytes", QByteArray()}, {"a UTF-8 mark alone", "\xEF\xBB\xBF"}, {"a UTF-16 mark alone", "\xFE\xFF"},
    };
    const struct { const char *tag; QStringList arguments; int exitCode; bool writes; } commands[] = {
        {"list", strings({"list", "main"}), 1, false},
        {"check", strings({"check"}), 1, false},
        {"export", strings({"export", "journal"}), 1, false},
        {"diff", strings({"diff", "other.xml"}), 2, false},
        {"add", strings({"add", "main", "T"}), 1, true},
        {"set", strings({"set", "journal", "T", "--name", "x"}), 1, true},
        {"edit", strings({"edit", "journal", "1", "--name", "x"}), 1, true},
        {"resave", strings({"resave", "additional"}), 1, true},
        {"import", strings({"import", "journal", "in.csv"}), 1, true},
        {"apply", strings({"apply", "changes.json"}), 1, true},
    };
    // The tag names both parts, such as "add, 0 bytes", so a failure shows the pair it belongs to.
    for (const auto &e : empties) {
        for (const auto &c : commands)
            QTest::addRow("%s, %s", c.tag, e.tag) << c.arguments << e.bytes << c.exitCode << c.writes;
    }
}

// An empty FILE is no configuration for any command: a script that meant one got nothing (the
// editor lists it as an empty section). A FILE that is not there still starts a new one.
void TestCli::emptyFileIsNoConfiguration()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(bool, writes);
    QVERIFY(writeAll(source(), bytes));
    // The other inputs that the commands name are there and valid, so the empty FILE is the single
    // thing to complain about.
    QVERIFY(writeAll(path("other.xml"), exampleFile()));
    QVERIFY(writeAll(path("in.csv"), "code,name\r\nT,x\r\n"));
    // A set of changes without any step: apply must refuse the empty FILE even when there is
    // nothing to do.
    QVERIFY(writeAll(path("changes.json"), R"({"journal": {"added": [], "removed": [], "changed": [], "moved": []}})"));
    const QStringList before = entries();
    arguments.insert(1, source());
    const CliRun r = run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    QByteArray expected = "orvanta-cli: " + source().toUtf8() + " is empty\n";
    if (writes)
        expected += "orvanta-cli: nothing written to " + source().toUtf8() + "\n";
    QCOMPARE(r.err, expected);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readAll(source()), bytes);
    // Compared with the entries before the run, because this test puts three more files into the
    // folder.
    QCOMPARE(entries(), before);
    // The same command again without the file: a missing FILE starts a new configuration, an empty
    // one does not.
    if (arguments.at(0) == u"add") {
        QVERIFY(QFile::remove(source()));
        const CliRun created = run(arguments);
        QCOMPARE(created.exitCode, 0);
        QCOMPARE(created.err, "orvanta-cli: created a new configuration " + source().toUtf8() + "\n");
    }
}

// The same two references under a save in place, a dry run and a save to stdout. The warnings are
// alike in each, and the columns tell where the saved bytes go.
void TestCli::numericReferencesWarned_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("written"); // FILE afterwards
    const QByteArray file = exampleWith("<P2>Код</P2>", "<P2>&#1050;о&#x434;</P2>");
    // The ampersand of each reference is escaped on saving, so the text that was read stays the
    // same while the bytes change.
    const QByteArray saved = exampleWith("<P2>Код</P2>", "<P2>&amp;#1050;о&amp;#x434;</P2>");
    // main is saved, yet the references in additional are rewritten too, because the whole file is
    // written anew.
    QTest::newRow("a save of another section")
        << strings({"set", "main", "Number3", "--name", "Итог"}) << QByteArray()
        << QByteArray(saved).replace(cp("<P2>Сумма</P2>"), cp("<P2>Итог</P2>"));
    // The file stays as it was, and stdout is empty because no row changes.
    QTest::newRow("a dry run") << strings({"resave", "additional", "--dry-run"}) << QByteArray() << file;
    QTest::newRow("to the standard output") << strings({"resave", "journal", "-o", "-"}) << saved << file;
}

// A reference stays the text that Brisvane reads, so the write goes on; each is told as check tells it.
void TestCli::numericReferencesWarned()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, written);
    QVERIFY(writeAll(source(), exampleWith("<P2>Код</P2>", "<P2>&#1050;о&#x434;</P2>")));
    arguments.insert(1, source());
    const CliRun r = run(arguments);
    // The references are warnings and not losses: the write goes on with 0 and without --force.
    QCOMPARE(r.exitCode, 0);
    const QByteArray at = "orvanta-cli: warning: " + source().toUtf8();
    QCOMPARE(r.err, at + ":19:5: &#1050; is read as its text; a save writes it as &amp;#1050;\n" + at
                     + ":19:13: &#x434; is read as its text; a save writes it as &amp;#x434;\n");
    QCOMPARE(r.out, out);
    QCOMPARE(readAll(source()), written);
}

// Each way of saving the section that holds the character, and last a save of another section,
// which is let through.
void TestCli::controlCharacterRefused_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("target"); // where the message says nothing was written
    // The added field T is harmless; it is the field already in the section that stops the save.
    QTest::newRow("in place") << strings({"add", "additional", "T"}) << 1 << QStringLiteral("fields.xml");
    QTest::newRow("a dry run, as the write") << strings({"add", "additional", "T", "--dry-run"}) << 1 << QStringLiteral("fields.xml");
    QTest::newRow("to the standard output") << strings({"add", "additional", "T", "-o", "-"}) << 1 << QString();
    // --force overrides losses but not this: the result would be a file that XML does not allow.
    QTest::newRow("forced") << strings({"add", "additional", "T", "--force"}) << 1 << QStringLiteral("fields.xml");
    QTest::newRow("a save of another section writes it back") << strings({"add", "main", "T"}) << 0 << QString();
}

// The refusal that check tells of a control character in a field: every save of its section
// refuses it before anything is written, however it is asked.
void TestCli::controlCharacterRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, target);
    // The character is put into the file directly, since a command line with it is refused
    // earlier, as refusals() shows.
    const QByteArray file = exampleWith("<P2>Код</P2>", "<P2>К\x01од</P2>");
    QVERIFY(writeAll(source(), file));
    // check has to announce beforehand what the save will do, and names the field with its place.
    const CliRun told = run({QStringLiteral("check"), source()});
    QCOMPARE(told.exitCode, 3);
    QVERIFY2(told.out.contains(":19:6: field 1 of the Additional section (POS3) holds control character U+0001"), told.out.constData());
    arguments.insert(1, source());
    const CliRun r = run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    // A save of main copies the additional section with its control character unchanged, so no
    // text is lost.
    if (exitCode == 0) {
        QVERIFY(readAll(source()).contains(cp("<P2>К\x01од</P2>")));
        return;
    }
    // An empty target stands for -o -, where the message names the standard output instead of a
    // path.
    const QByteArray where = target.isEmpty() ? QByteArray("the standard output") : path("fields.xml").toUtf8();
    QCOMPARE(r.err, "orvanta-cli: Couldn't create the file! (" + where
                     + ": field 1 of the section holds a control character that no file can hold, so nothing was written)\n");
    QCOMPARE(readAll(source()), file);
    // The refusal comes before the writing begins, so there is no temporary file and no lock to
    // clean up.
    QCOMPARE(entries(), QStringList{QStringLiteral("fields.xml")});
}

// A link that leads back to itself is told as that, not as a file that is not there.
void TestCli::linkLoop()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes shortcuts on Windows, which the system does not follow");
#endif
    // The second argument is the link that is made: loop1.xml points to loop2.xml, and the next
    // line points it back.
    QVERIFY(QFile::link(path("loop2.xml"), path("loop1.xml")));
    QVERIFY(QFile::link(path("loop1.xml"), path("loop2.xml")));
    // missing.xml is never created, so this link leads nowhere.
    QVERIFY(QFile::link(path("missing.xml"), path("dangling.xml")));
    const CliRun loop = run({QStringLiteral("list"), path("loop1.xml"), QStringLiteral("main")});
    QCOMPARE(loop.exitCode, 1);
    QCOMPARE(loop.err, "orvanta-cli: cannot read " + path("loop1.xml").toUtf8() + ": a loop of symbolic links\n");
    // The counterpart to the loop: a link whose target is missing is told as a missing file, under
    // the name of the link that was given.
    const CliRun dangling = run({QStringLiteral("list"), path("dangling.xml"), QStringLiteral("main")});
    QCOMPARE(dangling.exitCode, 1);
    QCOMPARE(dangling.err, "orvanta-cli: cannot read " + path("dangling.xml").toUtf8() + ": no such file\n");
}

// The test starts processes and a thread but shows no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
