// orvanta-cli as a fleet's scripts use it: fields named by data code, writes that find the file
// as it should be and leave it untouched, and a change carried from a master pair onto machines
// whose files differ a little.

#include "clifields.h"
#include "clirun.h"
#include "testsystem.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "testutil.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// Only the main form is given; the rest is the example's, which is why set() and apply() can still
// expect its journal rows Text1 and Date2. Tests that change several sections call exampleWith
// directly and pass the result of one call as the base of the next.
QByteArray withMain(const SectionRows &rows)
{
    return exampleWith(Section::MainForm, rows);
}

// Decodes each literal as UTF-8, since many rows carry Cyrillic names and values such as "Да". A
// Latin-1 conversion would turn every Cyrillic letter into two wrong characters, and the expected
// listings would no longer match.
QStringList strings(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list)
        out << QString::fromUtf8(a);
    return out;
}

// A modification time no write of this run gives: a write would change it.
const QDateTime kLongAgo = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// QFile sets a file time only on an open file. ReadWrite opens without truncating, so the bytes
// stay as they are, where WriteOnly would empty the file. The result is false when the file can't
// be opened for writing, so callers wrap it in QVERIFY; call it before a test takes the write
// permission away.
bool makeOld(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(kLongAgo, QFileDevice::FileModificationTime);
}

// Answers usefully only after makeOld() on the same path, with no write by the test in between. It
// catches what a comparison of bytes can't: a program that rewrites the file with identical
// content. A file that is gone has an invalid time, which is unequal to kLongAgo, so that counts
// as touched.
bool untouched(const QString &path)
{
    return QFileInfo(path).lastModified().toUTC() == kLongAgo;
}

// The main form of a master copy before and after an administrator's change.
const SectionRows kMasterBefore{field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"), field("Date1", "Дата", "Нет"),
                                field("Text5", "Старое", "Нет")};

} // namespace

// QTest::addColumn and QFETCH pass the rows through Qt's metatype system, which has to know the
// type by then. The macro specialises a Qt template, so it must stand at global scope, outside the
// unnamed namespace and ahead of the first use in set_data().
Q_DECLARE_METATYPE(orvanta::SectionRows)

class TestCliFleet : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init() before each test function and again before each data row, so no row sees
    // files that another one left. A slot whose name ends in _data fills the table for the slot of
    // the same name without that ending; renaming one of a pair without the other breaks the link.
    void init();
    void set_data();
    void set();
    void remove_data();
    void remove();
    void unchangedWrites_data();
    void unchangedWrites();
    void writeJson();
    void apply_data();
    void apply();
    void applyConflicts_data();
    void applyConflicts();
    void applyFromStdin();
    void applyOverThreeSections_data();
    void applyOverThreeSections();
    void applyRefusals_data();
    void applyRefusals();
    void failureJson_data();
    void failureJson();
    void dryRunMeetsTheWrite_data();
    void dryRunMeetsTheWrite();
    void createdTold();
    void applyChangesInEachEncoding_data();
    void applyChangesInEachEncoding();

private:
    // The test's folder is handed over with each run, and bare names resolve there:
    // unchangedWrites() passes "main.csv" and "changes.json" without a folder and expects them to
    // be found.
    CliRun run(const QStringList &arguments) const { return runCli(m_dir->path(), arguments); }
    // In the system's own form, as a user types it and as the messages name it.
    QString path(const char *name) const { return QDir::toNativeSeparators(m_dir->filePath(QLatin1String(name))); }
    // One line for each field, its values separated by tabs: code, name and dictionary for main,
    // code and name for journal. The exit status is dropped, so a test that cares whether the
    // listing itself succeeded has to use run() and look at the status.
    QByteArray listed(const QString &file, const char *section) const
    {
        return run({QStringLiteral("list"), file, QLatin1String(section)}).out;
    }
    // `diff a b --format json` of two files with these main forms, written to changes.json.
    bool changesOf(const SectionRows &a, const SectionRows &b, const QByteArray &aBase = exampleFile(),
                   const QByteArray &bBase = exampleFile())
    {
        // Both files stay in the folder after the call, and apply() relies on that when it
        // compares its result with b.xml. A second call in the same test overwrites a.xml, b.xml
        // and changes.json.
        if (!writeAll(path("a.xml"), exampleWith(Section::MainForm, a, aBase))
            || !writeAll(path("b.xml"), exampleWith(Section::MainForm, b, bBase)))
            return false;
        const CliRun diff = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("--format"), QStringLiteral("json")});
        // diff exits with 0 for equal files and with 1 when they differ, and both give usable
        // JSON. A higher status is a failure of diff itself; the helper then returns false and
        // leaves changes.json unwritten, so the caller's QVERIFY stops the test there.
        return diff.exitCode <= 1 && writeAll(path("changes.json"), diff.out);
    }

    // Null until the first init(), so path() and run() may be used only from within a test. The
    // folder and all its files go when init() puts a new one in its place, or when the test object
    // is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliFleet::init()
{
    // The new folder is created first; assigning it then destroys the old QTemporaryDir, which
    // deletes the previous row's files. A QVERIFY that fails here makes QTest skip the test
    // function for that row, so the tests may take fields.xml for granted.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(writeAll(path("fields.xml"), exampleFile()));
}

void TestCliFleet::set_data()
{
    // The status tells how to read the last column. With 0 it is the complete listing of main
    // after the write. With 2 (the arguments are refused) or 3 (what the file holds stands against
    // the change) it is the beginning of stderr, with FILE in place of the path.
    QTest::addColumn<SectionRows>("before"); // the main form
    QTest::addColumn<QStringList>("arguments"); // after FILE
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("after"); // list of main, or the start of stderr when refused
    const SectionRows example{field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да")};
    // T stands in rows 1 and 3 with U between them, so that the place of an insertion tells which
    // T was taken: after the first, V becomes row 2; after the last, it would become row 4.
    const SectionRows twice{field("T", "a", "Да"), field("U", "b", "Да"), field("T", "c", "Да")};
    // Only the option given may change anything: the name goes from *** to Итог and the dictionary
    // keeps Да. The next row is the mirror case, with the dictionary given and the name kept.
    QTest::newRow("a present code: the name given changes, the dictionary stays") << example
        << strings({"main", "Text4", "--name", "Итог"}) << 0 << QByteArray("Number3\tСумма\tНет\nText4\tИтог\tДа\n");
    QTest::newRow("a present code: the dictionary alone") << example << strings({"main", "Number3", "--dictionary", "Да"}) << 0
        << QByteArray("Number3\tСумма\tДа\nText4\t***\tДа\n");
    // The equals sign passes an empty value inside one argument. The listing then shows ***, the
    // same text that stands for a name or dictionary that was not given when a field is added, as
    // in the rows for Text7 below.
    QTest::newRow("a present code: an empty name is the picker's") << example << strings({"main", "Number3", "--name="}) << 0
        << QByteArray("Number3\t***\tНет\nText4\t***\tДа\n");
    QTest::newRow("an absent code after a code") << example << strings({"main", "Text7", "--name", "Новое", "--after", "Number3"})
        << 0 << QByteArray("Number3\tСумма\tНет\nText7\tНовое\t***\nText4\t***\tДа\n");
    QTest::newRow("an absent code after the first of a code that stands twice") << twice
        << strings({"main", "V", "--dictionary", "Нет", "--after", "T"}) << 0 << QByteArray("T\ta\tДа\nV\t***\tНет\nU\tb\tДа\nT\tc\tДа\n");
    // An --after code that the section lacks is no error: the field goes to the end and the status
    // stays 0. apply() has the same rule for additions carried over from a master.
    QTest::newRow("an absent code after a code that stands nowhere: at the end") << example
        << strings({"main", "Text7", "--after", "Nowhere"}) << 0 << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\nText7\t***\t***\n");
    QTest::newRow("an absent code into an empty section") << SectionRows{} << strings({"main", "Text7"}) << 0
        << QByteArray("Text7\t***\t***\n");
    // set refuses a code with several rows instead of picking one of them, and the message lists
    // all the rows. remove treats the same file differently and takes every row of the code, as
    // remove_data() shows.
    QTest::newRow("a code that stands twice") << twice << strings({"main", "T", "--name", "x"}) << 3
        << QByteArray("orvanta-cli: nothing written to FILE: data code T stands in rows 1, 3 of section main; set changes one field\n");
    QTest::newRow("a dictionary where there is none") << example << strings({"journal", "Text1", "--dictionary", "Да"}) << 2
        << QByteArray("orvanta-cli: section journal has no dictionary");
    QTest::newRow("an empty code") << example << strings({"main", ""}) << 2 << QByteArray("orvanta-cli: the data code is empty");
    QTest::newRow("an empty --after") << example << strings({"main", "T", "--after="}) << 2
        << QByteArray("orvanta-cli: the data code of --after is empty");
    // "Новое" from a .cmd file saved as UTF-8, as cmd reads it in code page 866.
    QTest::newRow("UTF-8 read in code page 866") << example << strings({"main", "Text7", "--name", "╨Э╨╛╨▓╨╛╨╡"}) << 2
        << QByteArray("orvanta-cli: the name: character U+2568 is not in code page 1251; the text looks like one code page read "
                      "as another: the console's or the batch file's code page may be the cause (a .cmd file saved as UTF-8 wants "
                      "chcp 65001 at its top); see orvanta-cli set --help\n");
    // The counterpart of the row before: this character is missing from code page 1251 too, but
    // nothing hints at a misreading. The expected text runs to the end of the line, so an added
    // remark about code pages would fail the row.
    QTest::newRow("outside code page 1251, not misread") << example << strings({"main", "Text7", "--name", "漢"}) << 2
        << QByteArray("orvanta-cli: the name: character U+6F22 is not in code page 1251; see orvanta-cli set --help\n");
}

void TestCliFleet::set()
{
    QFETCH(SectionRows, before);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, after);
    // Kept so that a refused set can be compared byte for byte with what stood before. A listing
    // would miss changes in layout or in the other sections.
    const QByteArray bytes = withMain(before);
    QVERIFY(writeAll(path("fields.xml"), bytes));
    const CliRun r = run(QStringList{QStringLiteral("set"), path("fields.xml")} + arguments);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    if (exitCode) {
        // replace() works in place, so it is given a copy. The path goes in as UTF-8, the encoding
        // in which the program's messages are compared throughout these tests.
        const QByteArray expected = QByteArray(after).replace("FILE", path("fields.xml").toUtf8());
        // A prefix is enough because some rows stop before the end of the message. Rows that end
        // in a newline pin down the whole first line.
        QVERIFY2(r.err.startsWith(expected), r.err.constData());
        QCOMPARE(readAll(path("fields.xml")), bytes);
        return;
    }
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(listed(path("fields.xml"), "main"), after);
    // The other sections as they were; the same set again finds nothing to do.
    QCOMPARE(listed(path("fields.xml"), "journal"), QByteArray("Text1\tФамилия\nDate2\tДата & время\n"));
    const QByteArray written = readAll(path("fields.xml"));
    // Has to come after the first set, which gave the file a fresh time, and before the second.
    // Repeating the arguments also covers --after for a code that is now present: Text7 was
    // inserted after Number3 by the first run, and the second must neither move it nor write.
    QVERIFY(makeOld(path("fields.xml")));
    const CliRun again = run(QStringList{QStringLiteral("set"), path("fields.xml")} + arguments);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.err, QByteArray());
    QVERIFY(untouched(path("fields.xml")));
    QCOMPARE(readAll(path("fields.xml")), written);
}

void TestCliFleet::remove_data()
{
    QTest::addColumn<SectionRows>("before");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("after"); // list of main
    QTest::addColumn<bool>("none");        // nothing to remove: nothing written
    // All rows of the code go in one call, and the row between them stays: of T, U, T only U is
    // left.
    QTest::newRow("a code that stands twice") << SectionRows{field("T", "a", "Да"), field("U", "b", "Да"), field("T", "c", "Да")}
        << QStringLiteral("T") << QByteArray("U\tb\tДа\n") << false;
    QTest::newRow("a code that stands once") << SectionRows{field("T", "a", "Да"), field("U", "b", "Да")} << QStringLiteral("U")
        << QByteArray("T\ta\tДа\n") << false;
    QTest::newRow("an absent code") << SectionRows{field("T", "a", "Да")} << QStringLiteral("Text1")
        << QByteArray("T\ta\tДа\n") << true;
    // The code is compared whole. If a prefix were enough, removing Text1 would take Text10 with
    // it and the file would be rewritten.
    QTest::newRow("another code's prefix is not it") << SectionRows{field("Text10", "a", "Да")} << QStringLiteral("Text1")
        << QByteArray("Text10\ta\tДа\n") << true;
}

void TestCliFleet::remove()
{
    QFETCH(SectionRows, before);
    QFETCH(QString, code);
    QFETCH(QByteArray, after);
    QFETCH(bool, none);
    const QByteArray bytes = withMain(before);
    QVERIFY(writeAll(path("fields.xml"), bytes));
    // Set before the run for both kinds of row, since the check after it works in both directions:
    // a removal must move the time away from kLongAgo, and an absent code must leave it. The first
    // half also shows that a write is noticed by untouched() at all.
    QVERIFY(makeOld(path("fields.xml")));
    const CliRun r = run({QStringLiteral("remove"), path("fields.xml"), QStringLiteral("main"), code});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(listed(path("fields.xml"), "main"), after);
    QCOMPARE(untouched(path("fields.xml")), none);
    if (none)
        QCOMPARE(readAll(path("fields.xml")), bytes);
}

void TestCliFleet::unchangedWrites_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    // These are the values the example's Text4 already has in main. Each row below likewise asks
    // for a state that fields.xml is in from the start, so a new row must be chosen against the
    // content of exampleFile().
    QTest::newRow("set of the values that stand") << strings({"set", "main", "Text4", "--name", "***", "--dictionary", "Да"});
    QTest::newRow("remove of an absent code") << strings({"remove", "journal", "Text9"});
    QTest::newRow("resave main") << strings({"resave", "main"});
    QTest::newRow("resave journal") << strings({"resave", "journal"});
    QTest::newRow("resave additional") << strings({"resave", "additional"});
    QTest::newRow("edit to the name it has") << strings({"edit", "journal", "1", "--name", "Фамилия"});
    QTest::newRow("move onto itself") << strings({"move", "main", "2", "2"});
    // The file name is relative and is found in the test's folder. unchangedWrites() produces
    // main.csv and changes.json for every row, whether the row uses them or not.
    QTest::newRow("import of its own export") << strings({"import", "main", "main.csv"});
    QTest::newRow("apply of a change made already") << strings({"apply", "changes.json"});
}

// A write whose bytes are what the file holds leaves it untouched, and says so in JSON.
void TestCliFleet::unchangedWrites()
{
    QFETCH(QStringList, arguments);
    QVERIFY(writeAll(path("main.csv"), run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main")}).out));
    // The master pair removes Date1 and Text5. The example's main form has neither, so the change
    // counts as made already and apply has nothing to write.
    QVERIFY(changesOf(kMasterBefore, {field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да")}));
    QStringList args = arguments;
    // The rows leave out the file: "set main Text4" becomes "set FILE main Text4". The insertion
    // at index 1 relies on the command being the first element.
    args.insert(1, path("fields.xml"));
    // After the export and the diff have run and right before the command under test, so that a
    // changed time can come from that command alone.
    QVERIFY(makeOld(path("fields.xml")));
    const CliRun r = run(args + strings({"--format", "json"}));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, r.out.constData());
    QCOMPARE(json.value(QStringLiteral("file")).toString(), path("fields.xml"));
    // Compared as a QJsonValue on purpose. A missing key gives an undefined value, which is
    // unequal to false, whereas toBool() would turn it into false and let the test pass.
    QCOMPARE(json.value(QStringLiteral("changed")), QJsonValue(false));
    QCOMPARE(readAll(path("fields.xml")), exampleFile());
    QVERIFY(untouched(path("fields.xml")));
}

// --format json: the file written, that it changed, and diff's JSON of the change.
void TestCliFleet::writeJson()
{
    const CliRun r = run({QStringLiteral("set"), path("fields.xml"), QStringLiteral("journal"), QStringLiteral("Text1"),
                          QStringLiteral("--name"), QStringLiteral("Имя"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(json.value(QStringLiteral("changed")), QJsonValue(true));
    QCOMPARE(json.value(QStringLiteral("file")).toString(), path("fields.xml"));
    // As diff tells the same two files.
    QVERIFY(writeAll(path("before.xml"), exampleFile()));
    // init() gave fields.xml the same bytes that before.xml now gets, so this pair is the file
    // before and after the set. Both JSON objects are compared whole, so a change to diff's output
    // has to reach the "differences" of a write as well.
    const CliRun diff = run({QStringLiteral("diff"), path("before.xml"), path("fields.xml"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(diff.exitCode, 1);
    QCOMPARE(json.value(QStringLiteral("differences")).toObject(), QJsonDocument::fromJson(diff.out).object());

    // With --dry-run, what a write would do, and nothing written.
    QVERIFY(makeOld(path("fields.xml")));
    const QByteArray held = readAll(path("fields.xml"));
    // The set above already named Text1 Имя, so asking for it again changes nothing, while Text9
    // is absent and would be added. The order matters: without the earlier write, Text1 would be a
    // change as well.
    const struct { const char *code; bool changes; } dry[] = {{"Text9", true}, {"Text1", false}};
    for (const auto &d : dry) {
        const CliRun tried = run({QStringLiteral("set"), path("fields.xml"), QStringLiteral("journal"), QLatin1String(d.code),
                                  QStringLiteral("--name"), QStringLiteral("Имя"), QStringLiteral("--format"), QStringLiteral("json"),
                                  QStringLiteral("--dry-run")});
        QCOMPARE(tried.exitCode, 0);
        QCOMPARE(tried.err, QByteArray());
        const QJsonObject would = QJsonDocument::fromJson(tried.out).object();
        QCOMPARE(would.value(QStringLiteral("changed")), QJsonValue(d.changes));
        // A missing key turns into an empty object or array at each step of the chain, so the size
        // is 0 whether "differences" is left out or holds empty arrays. For Text9 exactly one
        // addition is required.
        QCOMPARE(would.value(QStringLiteral("differences")).toObject().value(QStringLiteral("journal")).toObject()
                         .value(QStringLiteral("added")).toArray().size(), d.changes ? 1 : 0);
        QVERIFY(untouched(path("fields.xml")));
        QCOMPARE(readAll(path("fields.xml")), held);
    }

    // The JSON answer and the configuration can't share the standard output. "-o -" sends the
    // configuration there, and so does "-" in place of FILE, which is why both are refused; the
    // last row is a format that a write doesn't offer.
    const struct { QStringList arguments; QByteArray message; } refused[] = {
        {strings({"resave", "FILE", "main", "--format", "json", "-o", "-"}), "--format json prints on the standard output"},
        {strings({"resave", "-", "main", "--format", "json"}), "--format json prints on the standard output"},
        {strings({"resave", "FILE", "main", "--format", "csv"}), "unknown format 'csv': text or json"},
    };
    for (const auto &c : refused) {
        QStringList args = c.arguments;
        args.replaceInStrings(QStringLiteral("FILE"), path("fields.xml"));
        const CliRun bad = run(args);
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.contains(c.message), bad.err.constData());
    }
}

void TestCliFleet::apply_data()
{
    QTest::addColumn<SectionRows>("masterAfter");
    QTest::addColumn<SectionRows>("machine"); // the main form of a machine, with fields of its own
    QTest::addColumn<QByteArray>("result");   // list of the machine's main form after apply
    // Holds the four fields of kMasterBefore in the master's order, with Own1 and Own2 placed
    // around and between them. Row numbers therefore differ from the master's, and a change
    // applied by row number would hit the wrong fields.
    const SectionRows machine{field("Own1", "своё", "Да"), field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"),
                              field("Own2", "своё", "Нет"), field("Date1", "Дата", "Нет"), field("Text5", "Старое", "Нет")};
    // Against kMasterBefore this adds Text9 after Number3, renames Text4 to Итог and drops Text5.
    // On the machine Number3 is row 2, not row 1, so Text9 lands in row 3, and Own1 and Own2 keep
    // their places.
    QTest::newRow("a change, an addition after a code, a removal")
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text9", "Новое", "Да"), field("Text4", "Итог", "Да"), field("Date1", "Дата", "Нет")}
        << machine
        << QByteArray("Own1\tсвоё\tДа\nNumber3\tСумма\tНет\nText9\tНовое\tДа\nText4\tИтог\tДа\nOwn2\tсвоё\tНет\nDate1\tДата\tНет\n");
    // No code stands before the addition in the master, so it goes to the very top, ahead of the
    // machine's Own1 as well and not just ahead of Number3.
    QTest::newRow("an addition at the top goes first")
        << SectionRows{field("Text9", "Новое", "Да"), field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"),
                       field("Date1", "Дата", "Нет"), field("Text5", "Старое", "Нет")}
        << machine
        << QByteArray("Text9\tНовое\tДа\nOwn1\tсвоё\tДа\nNumber3\tСумма\tНет\nText4\t***\tДа\nOwn2\tсвоё\tНет\nDate1\tДата\tНет\n"
                      "Text5\tСтарое\tНет\n");
    // A stands after Text5 and B after A, so A must be in place before B looks for it. On this
    // machine that gives Text5, A, B, Own1; a B that didn't find A would end up behind Own1. The
    // master's other three fields are missing here, which is no conflict because the change
    // doesn't touch them.
    QTest::newRow("two additions in a row, the second after the first")
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"), field("Date1", "Дата", "Нет"),
                       field("Text5", "Старое", "Нет"), field("A", "a", "Да"), field("B", "b", "Да")}
        << SectionRows{field("Text5", "Старое", "Нет"), field("Own1", "своё", "Да")}
        << QByteArray("Text5\tСтарое\tНет\nA\ta\tДа\nB\tb\tДа\nOwn1\tсвоё\tДа\n");
    // New follows Date1 in the master, and this machine has no Date1. The addition is still made,
    // at the end, behind Own1.
    QTest::newRow("an addition after a code the machine lacks goes to the end")
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"), field("Date1", "Дата", "Нет"),
                       field("New", "n", "Да"), field("Text5", "Старое", "Нет")}
        << SectionRows{field("Text5", "Старое", "Нет"), field("Own1", "своё", "Да")}
        << QByteArray("Text5\tСтарое\tНет\nOwn1\tсвоё\tДа\nNew\tn\tДа\n");
    // The shortest description is one move: Number3 goes from the top to behind Date1. On the
    // machine it leaves row 2 and comes to stand after Date1, while Own2 stays between Text4 and
    // Date1.
    QTest::newRow("a move goes after the code before it")
        << SectionRows{field("Text4", "***", "Да"), field("Date1", "Дата", "Нет"), field("Number3", "Сумма", "Нет"),
                       field("Text5", "Старое", "Нет")}
        << machine
        << QByteArray("Own1\tсвоё\tДа\nText4\t***\tДа\nOwn2\tсвоё\tНет\nDate1\tДата\tНет\nNumber3\tСумма\tНет\nText5\tСтарое\tНет\n");
    // Name and dictionary stay, and the field with the new code keeps its place: Text6 stands
    // between Number3 and Own2, where Text4 was.
    QTest::newRow("a change of data code")
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text6", "***", "Да"), field("Date1", "Дата", "Нет"),
                       field("Text5", "Старое", "Нет")}
        << machine
        << QByteArray("Own1\tсвоё\tДа\nNumber3\tСумма\tНет\nText6\t***\tДа\nOwn2\tсвоё\tНет\nDate1\tДата\tНет\nText5\tСтарое\tНет\n");
    // The master drops Text4, Date1 and Text5, none of which this machine has. A removal that
    // finds no field counts as done, in contrast to a change of a missing field, which
    // applyConflicts_data() expects to be refused.
    QTest::newRow("a machine that has the change already") << SectionRows{field("Number3", "Сумма", "Нет")}
        << SectionRows{field("Own1", "своё", "Да"), field("Number3", "Сумма", "Нет")} << QByteArray("Own1\tсвоё\tДа\nNumber3\tСумма\tНет\n");
}

// A master pair's change onto a machine with fields of its own; a second apply writes nothing.
void TestCliFleet::apply()
{
    QFETCH(SectionRows, masterAfter);
    QFETCH(SectionRows, machine);
    QFETCH(QByteArray, result);
    // Writes a.xml, b.xml and changes.json, but not fields.xml, which the next step fills with the
    // machine's own form.
    QVERIFY(changesOf(kMasterBefore, masterAfter));
    QVERIFY(writeAll(path("fields.xml"), withMain(machine)));
    const CliRun first = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json")});
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.err, QByteArray());
    QCOMPARE(listed(path("fields.xml"), "main"), result);
    QCOMPARE(listed(path("fields.xml"), "journal"), QByteArray("Text1\tФамилия\nDate2\tДата & время\n"));

    const QByteArray written = readAll(path("fields.xml"));
    QVERIFY(makeOld(path("fields.xml")));
    // Applying again must recognise each step as done: a field already added with the same values,
    // a changed field that has its new values, a removed field that is gone, a moved field in its
    // place. If one of them were taken for a conflict or done again, the status, the time or the
    // bytes would show it.
    const CliRun second = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json"), QStringLiteral("--format"),
                               QStringLiteral("json")});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.err, QByteArray());
    QCOMPARE(QJsonDocument::fromJson(second.out).object().value(QStringLiteral("changed")), QJsonValue(false));
    QVERIFY(untouched(path("fields.xml")));
    QCOMPARE(readAll(path("fields.xml")), written);

    // The master's own first file becomes its second.
    QVERIFY(writeAll(path("master.xml"), withMain(kMasterBefore)));
    // With no fields of its own in the way, the master's starting form must reach exactly the
    // order and values of b.xml, which changesOf() left in the folder. This ties apply to diff:
    // what diff describes, apply has to reproduce.
    QCOMPARE(run({QStringLiteral("apply"), path("master.xml"), path("changes.json")}).exitCode, 0);
    QCOMPARE(listed(path("master.xml"), "main"), listed(path("b.xml"), "main"));
}

void TestCliFleet::applyConflicts_data()
{
    QTest::addColumn<SectionRows>("masterAfter");
    QTest::addColumn<SectionRows>("machine");
    QTest::addColumn<QByteArray>("lines"); // stderr, the file's path as FILE
    // A change goes through if the field has the old values, and there is nothing to do if it has
    // the new ones. Here it has neither: the master went from *** to Итог, and the machine has
    // Своё.
    QTest::newRow("a change meets other values")
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text4", "Итог", "Да"), field("Date1", "Дата", "Нет"), field("Text5", "Старое", "Нет")}
        << SectionRows{field("Text4", "Своё", "Да")}
        << QByteArray("orvanta-cli: conflict: main: Text4: expected \"Text4\" \"***\" \"Да\", found \"Text4\" \"Своё\" \"Да\"\n"
                      "orvanta-cli: nothing written to FILE: 1 conflict with CHANGES\n");
    // A change needs its field. Unlike a removal, it doesn't count as done when the code is
    // missing, because the new values would then stand nowhere.
    QTest::newRow("a change meets no field of that code")
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text4", "Итог", "Да"), field("Date1", "Дата", "Нет"), field("Text5", "Старое", "Нет")}
        << SectionRows{field("Own", "x", "Да")}
        << QByteArray("orvanta-cli: conflict: main: Text4: expected \"Text4\" \"***\" \"Да\", found no field of that data code\n"
                      "orvanta-cli: nothing written to FILE: 1 conflict with CHANGES\n");
    QTest::newRow("a removal meets other values")
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"), field("Date1", "Дата", "Нет")}
        << SectionRows{field("Text5", "Новое", "Нет")}
        << QByteArray("orvanta-cli: conflict: main: Text5: expected \"Text5\" \"Старое\" \"Нет\", found \"Text5\" \"Новое\" \"Нет\"\n"
                      "orvanta-cli: nothing written to FILE: 1 conflict with CHANGES\n");
    // The first conflict doesn't end the check: both are reported before the summary, which also
    // switches to the plural. The addition has no old values to expect, so its line reads
    // "expected to add" and shows the new field. Had Text9 stood there with exactly those values,
    // the addition would have been done already.
    QTest::newRow("an addition meets its code with other values, and a change meets others: both told")
        << SectionRows{field("Number3", "Итог", "Нет"), field("Text4", "***", "Да"), field("Text9", "Новое", "Да"),
                       field("Date1", "Дата", "Нет"), field("Text5", "Старое", "Нет")}
        << SectionRows{field("Number3", "Своё", "Нет"), field("Text9", "Своё", "Нет")}
        << QByteArray("orvanta-cli: conflict: main: Number3: expected \"Number3\" \"Сумма\" \"Нет\", found \"Number3\" \"Своё\" \"Нет\"\n"
                      "orvanta-cli: conflict: main: Text9: expected to add \"Text9\" \"Новое\" \"Да\", found \"Text9\" \"Своё\" \"Нет\"\n"
                      "orvanta-cli: nothing written to FILE: 2 conflicts with CHANGES\n");
    // Text5 moves to the top with its values unchanged in the master. A move still checks name and
    // dictionary, so that a field the machine has made its own isn't put somewhere else as if it
    // were the master's.
    QTest::newRow("a move of a field the machine holds with other values")
        << SectionRows{field("Text5", "Старое", "Нет"), field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"), field("Date1", "Дата", "Нет")}
        << SectionRows{field("Number3", "Сумма", "Нет"), field("Text5", "Своё", "Нет")}
        << QByteArray("orvanta-cli: conflict: main: Text5: expected \"Text5\" \"Старое\" \"Нет\", found \"Text5\" \"Своё\" \"Нет\"\n"
                      "orvanta-cli: nothing written to FILE: 1 conflict with CHANGES\n");
}

// Conflicts write nothing: one line each, naming section, code, expected and found.
void TestCliFleet::applyConflicts()
{
    QFETCH(SectionRows, masterAfter);
    QFETCH(SectionRows, machine);
    QFETCH(QByteArray, lines);
    QVERIFY(changesOf(kMasterBefore, masterAfter));
    const QByteArray bytes = withMain(machine);
    QVERIFY(writeAll(path("fields.xml"), bytes));
    // The comparison of bytes below would miss a file rewritten with the same content; the old
    // time makes that visible too.
    QVERIFY(makeOld(path("fields.xml")));
    const CliRun r = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json")});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.out, QByteArray());
    // The whole of stderr is compared, not a beginning, so a further line or a conflict reported
    // twice fails the row. Both placeholders are filled in the form that path() gives, the one the
    // program was started with.
    QCOMPARE(r.err, QByteArray(lines).replace("FILE", path("fields.xml").toUtf8()).replace("CHANGES", path("changes.json").toUtf8()));
    QCOMPARE(readAll(path("fields.xml")), bytes);
    QVERIFY(untouched(path("fields.xml")));
}

// CHANGES from a pipe, changing two sections at once; a conflict in one writes neither.
void TestCliFleet::applyFromStdin()
{
    const QByteArray before = exampleFile();
    // Text1 gets another name and Text2 is inserted before Date2. The next call takes this result
    // as its base and empties the additional section, so one diff describes two sections while
    // main stays equal.
    QByteArray after = exampleWith(Section::Journal, {field("Text1", "Имя"), field("Text2", "Отчество"), field("Date2", "Дата & время")});
    after = exampleWith(Section::Additional, {}, after);
    QVERIFY(writeAll(path("a.xml"), before));
    QVERIFY(writeAll(path("b.xml"), after));
    const CliRun diff = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(diff.exitCode, 1);
    // The machine's main form shares no field with the master's. Since the change says nothing
    // about main, apply must leave the section alone and not look for the master's fields there.
    QVERIFY(writeAll(path("fields.xml"), exampleWith(Section::MainForm, {field("Own", "своё", "Да")})));
    // The bytes diff printed are fed in unchanged, as in a pipe between the two commands. The "-"
    // stands in the place of CHANGES here; applyOverThreeSections() uses it in the place of FILE.
    const CliRun r = runFed(m_dir->path(), {QStringLiteral("apply"), path("fields.xml"), QStringLiteral("-")}, diff.out);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(listed(path("fields.xml"), "journal"), QByteArray("Text1\tИмя\nText2\tОтчество\nDate2\tДата & время\n"));
    QCOMPARE(listed(path("fields.xml"), "additional"), QByteArray());
    QCOMPARE(listed(path("fields.xml"), "main"), QByteArray("Own\tсвоё\tДа\n"));

    // A conflict in one section writes none of the others either.
    const QByteArray machine = exampleWith(Section::Journal, {field("Text1", "Своё")});
    QVERIFY(writeAll(path("fields.xml"), machine));
    QVERIFY(makeOld(path("fields.xml")));
    const CliRun conflict = runFed(m_dir->path(), {QStringLiteral("apply"), path("fields.xml"), QStringLiteral("-")}, diff.out);
    QCOMPARE(conflict.exitCode, 3);
    QVERIFY2(conflict.err.startsWith("orvanta-cli: conflict: journal: Text1: expected \"Text1\" \"Фамилия\", found \"Text1\" \"Своё\"\n"),
             conflict.err.constData());
    QCOMPARE(readAll(path("fields.xml")), machine);
    QVERIFY(untouched(path("fields.xml")));
}

namespace {
// Where the result goes and, for the last one, where the configuration comes from. FromStdin has
// no file to write back to, so its result is expected on the standard output, as with ToStdout.
enum class Output { InPlace, ToFile, ToStdout, FromStdin };
}
Q_DECLARE_METATYPE(Output)

void TestCliFleet::applyOverThreeSections_data()
{
    QTest::addColumn<Output>("output");
    QTest::addColumn<bool>("conflict"); // the machine's additional section holds its field otherwise
    const struct { const char *name; Output output; } outputs[] = {
        {"in place", Output::InPlace}, {"-o", Output::ToFile}, {"-o -", Output::ToStdout}, {"FILE from stdin", Output::FromStdin},
    };
    // Four routes, each without and with a conflict, give eight rows. A route added to Output
    // needs an entry here and a case in the switch of applyOverThreeSections().
    for (const auto &o : outputs) {
        QTest::addRow("%s", o.name) << o.output << false;
        QTest::addRow("%s, a conflict in the third section", o.name) << o.output << true;
    }
}

// A change of all three sections is one commit: written in place, to another file, to the
// standard output or from the standard input, it gives the bytes that three applies of one
// section each give in turn; a conflict in the last section writes nothing at all.
void TestCliFleet::applyOverThreeSections()
{
    QFETCH(Output, output);
    QFETCH(bool, conflict);

    // Each call takes the previous result as its base, so the three changes gather in one file.
    // Leaving out the last argument of a later call would start from another base and lose the
    // sections changed before.
    QByteArray after = exampleWith(Section::MainForm, {field("Number3", "Итого", "Нет"), field("Text9", "Новое", "Да")});
    after = exampleWith(Section::Journal, {field("Text1", "Имя"), field("Text2", "Отчество"), field("Date2", "Дата & время")}, after);
    after = exampleWith(Section::Additional, {field("Date7", "Срок")}, after);
    QVERIFY(writeAll(path("a.xml"), exampleFile()));
    QVERIFY(writeAll(path("b.xml"), after));
    // Section names passed in limit the diff to those sections; an empty list gives all three. If
    // diff doesn't report a difference, the lambda returns nothing, and apply then gets an empty
    // file that it can't read as JSON, so the mistake shows up in the status checks below.
    const auto diff = [&](QStringList more) {
        const CliRun d = run(QStringList{QStringLiteral("diff"), path("a.xml"), path("b.xml")} + more
                             + QStringList{QStringLiteral("--format"), QStringLiteral("json")});
        return d.exitCode == 1 ? d.out : QByteArray();
    };
    QVERIFY(writeAll(path("changes.json"), diff({})));
    // The machine's main form has a field of its own; its additional section may hold the field
    // that the change removes with another name.
    QByteArray machine = exampleWith(Section::MainForm, {field("Own", "своё", "Да"), field("Number3", "Сумма", "Нет"),
                                                         field("Text4", "***", "Да")});
    // The additional section is the last one handled. A conflict there comes when the main form
    // and the journal have already been worked out, which is the moment a program that wrote
    // section by section would have stored two of them.
    if (conflict)
        machine = exampleWith(Section::Additional, {field("Number1", "Своё")}, machine);
    QVERIFY(writeAll(path("fields.xml"), machine));

    // The bytes of three applies of one section each, in place on a copy.
    QVERIFY(writeAll(path("expected.xml"), machine));
    int singleConflicts = 0;
    // In the conflict rows main and journal are applied to expected.xml and only additional exits
    // with 3, so the count is 1. The file then holds two of three changes, a state the combined
    // apply must not produce; that is why expected is used only in the rows without a conflict.
    for (const char *section : {"main", "journal", "additional"}) {
        QVERIFY(writeAll(path("one.json"), diff({QLatin1String(section)})));
        const CliRun single = run({QStringLiteral("apply"), path("expected.xml"), path("one.json")});
        singleConflicts += single.exitCode == 3;
        QVERIFY2(single.exitCode == 0 || single.exitCode == 3, single.err.constData());
    }
    QCOMPARE(singleConflicts, conflict ? 1 : 0);
    const QByteArray expected = readAll(path("expected.xml"));

    // After the loop above, which works on expected.xml, and before the one run under test. In
    // FromStdin rows fields.xml isn't named on the command line at all and must likewise stay as
    // it is.
    QVERIFY(makeOld(path("fields.xml")));
    CliRun r;
    switch (output) {
    case Output::InPlace:
        r = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json")});
        break;
    case Output::ToFile:
        r = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json"), QStringLiteral("-o"), path("out.xml")});
        break;
    case Output::ToStdout:
        r = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json"), QStringLiteral("-o"), QStringLiteral("-")});
        break;
    case Output::FromStdin:
        r = runFed(m_dir->path(), {QStringLiteral("apply"), QStringLiteral("-"), path("changes.json")}, machine);
        break;
    }
    // Checked before the exit status, which says something about apply only if the process came to
    // its end.
    QVERIFY(r.finished);
    const bool toStdout = output == Output::ToStdout || output == Output::FromStdin;
    if (conflict) {
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("conflict: additional: Number1"), r.err.constData());
        QCOMPARE(r.out, QByteArray());
        // A refused apply must not leave an empty or partial output file behind. For the routes
        // other than ToFile the name isn't used, so the check holds there anyway.
        QVERIFY(!QFile::exists(path("out.xml")));
    } else {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        if (toStdout)
            QCOMPARE(r.out, expected);
        else
            QCOMPARE(readAll(path(output == Output::InPlace ? "fields.xml" : "out.xml")), expected);
    }
    // Success in place is the single case in which fields.xml may change. In the other seven rows
    // it must keep both its bytes and its old time.
    if (output != Output::InPlace || conflict) {
        QCOMPARE(readAll(path("fields.xml")), machine);
        QVERIFY(untouched(path("fields.xml")));
    }
}

void TestCliFleet::applyRefusals_data()
{
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<QByteArray>("reason"); // after "CHANGES: not the JSON of 'diff --format json': "
    // The four arrays that each section must have, without the braces around them, so that the
    // rows can splice them into larger objects or combine them with a second "added".
    const QByteArray empty = R"("added": [], "removed": [], "changed": [], "moved": [])";
    // The expected text stops after the offset because what follows is the JSON parser's own
    // wording, which may differ between versions of Qt.
    QTest::newRow("not JSON") << QByteArray("main: added 1: T\tx\tДа\n") << QByteArray("offset 1: ");
    QTest::newRow("list's JSON") << QByteArray(R"([{"code": "T", "name": "x", "dictionary": "Да"}])")
                                 << QByteArray("not an object of sections");
    QTest::newRow("an empty object") << QByteArray("{}") << QByteArray("no section");
    // The content of the section is valid, so that its name is the one thing left to refuse.
    QTest::newRow("an unknown section") << "{\"extra\": {" + empty + "}}" << QByteArray("unknown section 'extra'");
    QTest::newRow("an array missing") << QByteArray(R"({"main": {"added": [], "removed": [], "changed": []}})")
                                      << QByteArray("main: no array \"moved\"");
    QTest::newRow("a field without a data code")
        << QByteArray(R"({"journal": {"added": [], "removed": [{"row": 1, "field": {"name": "x"}}], "changed": [], "moved": []}})")
        << QByteArray("journal.removed[0].field: \"code\" is not a string");
    // The dictionary belongs to main alone. The journal rows below have fields with just a code
    // and a name and are refused for other reasons.
    QTest::newRow("a main field without a dictionary")
        << QByteArray(R"({"main": {"added": [], "removed": [{"row": 1, "field": {"code": "T", "name": "x"}}], "changed": [], "moved": []}})")
        << QByteArray("main.removed[0].field: \"dictionary\" is not a string");
    // A missing "after" and an "after" of null are different things. Null says that the field
    // stands first; a missing key says nothing about the place, so apply refuses instead of
    // guessing one.
    QTest::newRow("an addition without after, from an older diff")
        << QByteArray(R"({"journal": {"added": [{"row": 1, "field": {"code": "T", "name": "x"}}], "removed": [], "changed": [], "moved": []}})")
        << QByteArray("journal.added[0]: \"after\" is neither a data code nor null");
    QTest::newRow("an addition without a row")
        << QByteArray(R"({"journal": {"added": [{"field": {"code": "T", "name": "x"}, "after": null}], "removed": [], "changed": [], "moved": []}})")
        << QByteArray("journal.added[0].row: not a row number");
    QTest::newRow("a value outside code page 1251")
        << QByteArray(R"({"journal": {"added": [{"row": 1, "field": {"code": "T", "name": "漢"}, "after": null}], "removed": [], "changed": [], "moved": []}})")
        << QByteArray("journal.added[0].field.name: character U+6F22 is not in code page 1251");
    // The raw string keeps the backslash, so the file holds the JSON escape and not a zero byte.
    // The parser accepts it, and the character first appears in the decoded name, which is where
    // it has to be caught.
    QTest::newRow("a control character")
        << QByteArray(R"({"journal": {"added": [{"row": 1, "field": {"code": "T", "name": "a\u0000b"}, "after": null}], "removed": [], "changed": [], "moved": []}})")
        << QByteArray("journal.added[0].field.name: control character U+0000, which XML cannot hold");
    // The parser would keep the last of two equal keys, and drop the steps of the first unseen.
    const QByteArray added = R"("added": [{"row": 1, "field": {"code": "T", "name": "x"}, "after": null}])";
    const QByteArray twoSections = "{\"journal\": {" + added + R"(, "removed": [], "changed": [], "moved": []}, "journal": {)" + empty + "}}";
    // The offset is that of the second key, counted in bytes from 0. It is computed from the text
    // itself, so editing the literals above doesn't require counting again.
    QTest::newRow("a section twice") << twoSections
        << "offset " + QByteArray::number(twoSections.lastIndexOf("\"journal\"")) + ": the key \"journal\" stands a second time in its object";
    const QByteArray twoArrays = "{\"journal\": {" + added + ", " + empty + "}}";
    QTest::newRow("an array twice") << twoArrays
        << "offset " + QByteArray::number(twoArrays.lastIndexOf("\"added\"")) + ": the key \"added\" stands a second time in its object";
    const QByteArray escaped = "{\"journal\": {" + empty + "}, \"jour\\u006eal\": {" + empty + "}}";
    QTest::newRow("a key twice, once in escapes") << escaped
        << "offset " + QByteArray::number(escaped.indexOf("\"jour\\u")) + ": the key \"journal\" stands a second time";
    const QByteArray twoCodes = R"({"journal": {"added": [], "removed": [{"field": {"code": "A", "code": "B", "name": "x"}}], "changed": [], "moved": []}})";
    QTest::newRow("a key twice deep inside") << twoCodes
        << "offset " + QByteArray::number(twoCodes.indexOf("\"code\": \"B\"")) + ": the key \"code\" stands a second time";
    // Keys have to be unique within one object, not in the whole text: "code" and "name" come back
    // in each field and "added" in each section. The unknown section at the end gives the row a
    // reason to be refused, one that is reached only if no duplicate is claimed first.
    QTest::newRow("equal keys in two objects are no duplicate")
        << QByteArray(R"({"journal": {"added": [], "removed": [{"field": {"code": "A", "name": "x"}}, {"field": {"code": "A", "name": "x"}}], "changed": [], "moved": []}, "main": {)") + empty + "}, \"extra\": {}}"
        << QByteArray("unknown section 'extra'");
    // Numbers a row cannot be, refused before anything converts them.
    const struct { const char *tag; const char *number; const char *reason; } rows[] = {
        {"a row of 1e308", "1e308", "journal.added[0].row: 1e+308 is beyond any row a file can hold"},
        {"a row beyond 64 bits", "99999999999999999999", "journal.added[0].row: 1e+20 is beyond any row a file can hold"},
        {"a negative row", "-1e308", "journal.added[0].row: not a row number"},
        {"a fraction of a row", "1.5", "journal.added[0].row: not a row number"},
        {"a row beyond a double", "1e400", "offset "},
    };
    for (const auto &r : rows) {
        QTest::newRow(r.tag) << "{\"journal\": {\"added\": [{\"row\": " + QByteArray(r.number)
                                    + R"(, "field": {"code": "T", "name": "x"}, "after": null}], "removed": [], "changed": [], "moved": []}})"
                             << QByteArray(r.reason);
    }
    // The offset is in the bytes given, two a character behind UTF-16's mark.
    const QString twice = QString::fromLatin1(twoSections);
    // The text is plain ASCII, so each character takes two bytes in UTF-16 and an index in the
    // original doubles. The mark adds two more: a key at index 100 is reported at offset 202.
    // utf16() gives the units in the machine's own byte order, which matches the mark FF FE on a
    // little-endian one.
    QTest::newRow("a section twice in UTF-16")
        << "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(twice.utf16()), twice.size() * 2)
        << "offset " + QByteArray::number(2 + 2 * twoSections.lastIndexOf("\"journal\"")) + ": the key \"journal\" stands a second time";
    const QString ascii = QStringLiteral("{\"journal\": {%1}}").arg(QString::fromLatin1(empty));
    QTest::newRow("UTF-16 without a mark")
        << QByteArray(reinterpret_cast<const char *>(ascii.utf16()), ascii.size() * 2)
        << QByteArray("the text is UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 with its mark");
}

// A CHANGES that is not diff's JSON is refused with the reason, before the file is read.
void TestCliFleet::applyRefusals()
{
    QFETCH(QByteArray, changes);
    QFETCH(QByteArray, reason);
    QVERIFY(writeAll(path("changes.json"), changes));
    QVERIFY(makeOld(path("fields.xml")));
    const CliRun r = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json")});
    // Status 1 for a CHANGES that can't be read sets this apart from 3, a change that is
    // understood but conflicts with the machine, and from 2 for bad arguments.
    QCOMPARE(r.exitCode, 1);
    const QByteArray expected = "orvanta-cli: " + path("changes.json").toUtf8() + ": not the JSON of 'diff --format json': " + reason;
    QVERIFY2(r.err.startsWith(expected), r.err.constData());
    QCOMPARE(readAll(path("fields.xml")), exampleFile());
    QVERIFY(untouched(path("fields.xml")));
}

void TestCliFleet::applyChangesInEachEncoding_data()
{
    QTest::addColumn<QByteArray>("mark");
    // Stored as an int so that the enum needs no metatype of its own; the test casts it back.
    QTest::addColumn<int>("encoding"); // a QStringConverter::Encoding
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") << int(QStringConverter::Utf8);
    // As PowerShell's > writes it.
    QTest::newRow("UTF-16 little-endian with its mark") << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 big-endian with its mark") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
}

// The same change, whatever encoding with a mark the script saved it in.
void TestCliFleet::applyChangesInEachEncoding()
{
    QFETCH(QByteArray, mark);
    QFETCH(int, encoding);
    const SectionRows after{field("Number3", "Сумма", "Нет"), field("Text9", "Новое", "Да"), field("Text4", "Итог", "Да")};
    QVERIFY(changesOf(kMasterBefore, after));
    const QString changes = QString::fromUtf8(readAll(path("changes.json")));
    // QStringEncoder writes no byte-order mark unless told to, so the row's mark is put in front
    // by hand and stands there exactly once.
    QVERIFY(writeAll(path("changes.json"), mark + QByteArray(QStringEncoder(QStringConverter::Encoding(encoding))(changes))));
    QVERIFY(writeAll(path("fields.xml"), withMain({field("Own1", "своё", "Да"), field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да")})));
    const CliRun r = run({QStringLiteral("apply"), path("fields.xml"), path("changes.json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    // The same result for all three encodings, Cyrillic names included. Number3 comes after Own1
    // here, so Text9 becomes row 3. The master pair also removes Date1 and Text5, which this
    // machine lacks, so these steps have nothing to do.
    QCOMPARE(listed(path("fields.xml"), "main"), QByteArray("Own1\tсвоё\tДа\nNumber3\tСумма\tНет\nText9\tНовое\tДа\nText4\tИтог\tДа\n"));
}

void TestCliFleet::failureJson_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("array"); // "findings", "conflicts" or none
    QTest::addColumn<int>("entries");
    // replace() gets a copy of the example and puts the comment just before the end of the root
    // element. The file is still valid XML; what refuses the save is that the comment would not be
    // written back.
    const QByteArray commented = QByteArray(exampleFile()).replace("</ZIRErire>", "<!-- kept by hand --></ZIRErire>");
    QTest::newRow("a save that would lose a comment") << commented << strings({"set", "main", "Text9"}) << false << 3
                                                      << QStringLiteral("findings") << 1;
    QTest::newRow("apply's conflict") << withMain({field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"),
                                                   field("Date1", "Дата", "Нет"), field("Text5", "Другое", "Нет")})
                                      << strings({"apply", "changes.json"}) << false << 3 << QStringLiteral("conflicts") << 1;
    // Status 3 doesn't imply an array: the reason is told by the message alone, and both arrays
    // are expected to be empty or absent. The same goes for the failures with status 1 and 2
    // below.
    QTest::newRow("a code that stands twice") << withMain({field("T", "a", "Да"), field("T", "b", "Да")})
                                              << strings({"set", "main", "T", "--name", "x"}) << false << 3 << QString() << 0;
    QTest::newRow("a read-only file") << exampleFile() << strings({"set", "main", "Text9"}) << true << 1 << QString() << 0;
    QTest::newRow("a read-only file, dry run") << exampleFile() << strings({"set", "main", "Text9", "--dry-run"}) << true << 1
                                               << QString() << 0;
    QTest::newRow("a value the file cannot hold") << exampleFile() << strings({"set", "main", "Text9", "--name", "漢"}) << false << 2
                                                  << QString() << 0;
}

// With --format json a refusal or failure answers on stdout with one object: the file, "changed"
// false, the message that stderr tells, the status it exits with, and what refused it.
void TestCliFleet::failureJson()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(bool, readOnly);
    QFETCH(int, exitCode);
    QFETCH(QString, array);
    QFETCH(int, entries);
    // Only Text5 differs between the two master files, Старое against Новое. The conflict row's
    // machine has Другое, neither of them, so exactly one conflict is expected.
    QVERIFY(changesOf(kMasterBefore, {field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"), field("Date1", "Дата", "Нет"),
                                      field("Text5", "Новое", "Нет")}));
    QVERIFY(writeAll(path("fields.xml"), bytes));
    // Writable again at the end, so that the folder can go (Windows keeps a read-only file).
    const auto writable = qScopeGuard([&] { QFile::setPermissions(path("fields.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
    if (readOnly)
        QVERIFY(QFile::setPermissions(path("fields.xml"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QStringList args = arguments;
    // Done before the file's path is inserted, so the replacement works on the row's own arguments
    // and can't alter that path.
    args.replaceInStrings(QStringLiteral("changes.json"), path("changes.json"));
    args.insert(1, path("fields.xml"));
    const CliRun r = run(args + strings({"--format", "json"}));
    QCOMPARE(r.exitCode, exitCode);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), r.out.constData());
    const QJsonObject json = document.object();
    QCOMPARE(json.value(QStringLiteral("file")).toString(), path("fields.xml"));
    QCOMPARE(json.value(QStringLiteral("changed")), QJsonValue(false));
    QCOMPARE(json.value(QStringLiteral("status")).toInt(), exitCode);
    // The message is stderr's last line.
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    QCOMPARE("orvanta-cli: " + json.value(QStringLiteral("error")).toString().toUtf8(), lines.constLast());
    // Both keys are checked in each row. A missing key reads as an empty array, so the array that
    // doesn't belong to the refusal must be empty or left out, and the other must have the stated
    // number of entries.
    for (const QString &key : {QStringLiteral("findings"), QStringLiteral("conflicts")})
        QCOMPARE(json.value(key).toArray().size(), key == array ? entries : 0);
    if (array == u"findings")
        QCOMPARE(json.value(QStringLiteral("findings")).toArray().first().toObject().value(QStringLiteral("what")).toString(),
                 QStringLiteral("comment is not written back"));
    // The whole object is compared, so an additional key fails the row as well. QJsonValue() is
    // null: "toAdd" has to be present with null here, because this step is a change with old
    // values to expect and not an addition.
    if (array == u"conflicts")
        QCOMPARE(json.value(QStringLiteral("conflicts")).toArray().first().toObject(),
                 (QJsonObject{{QStringLiteral("section"), QStringLiteral("main")}, {QStringLiteral("code"), QStringLiteral("Text5")},
                              {QStringLiteral("expected"), QJsonObject{{QStringLiteral("code"), QStringLiteral("Text5")},
                                                                       {QStringLiteral("name"), QStringLiteral("Старое")},
                                                                       {QStringLiteral("dictionary"), QStringLiteral("Нет")}}},
                              {QStringLiteral("toAdd"), QJsonValue()},
                              {QStringLiteral("found"), QJsonObject{{QStringLiteral("code"), QStringLiteral("Text5")},
                                                                    {QStringLiteral("name"), QStringLiteral("Другое")},
                                                                    {QStringLiteral("dictionary"), QStringLiteral("Нет")}}}}));
    QCOMPARE(readAll(path("fields.xml")), bytes);
}

void TestCliFleet::dryRunMeetsTheWrite_data()
{
    QTest::addColumn<QString>("file"); // in the test's folder
    QTest::addColumn<QString>("mode"); // what stands there
    QTest::newRow("a read-only file") << QStringLiteral("fields.xml") << QStringLiteral("read-only");
    // No mode, so the test prepares nothing: the folder "missing" doesn't exist, and neither the
    // write nor the dry run may succeed by creating it.
    QTest::newRow("a missing folder") << QStringLiteral("missing/Config.xml") << QString();
    QTest::newRow("a folder in the file's place") << QStringLiteral("folder") << QStringLiteral("folder");
    QTest::newRow("a folder this user may not write") << QStringLiteral("locked/Config.xml") << QStringLiteral("locked folder");
}

// --dry-run fails as the write would, with its status and its words, and leaves nothing behind.
void TestCliFleet::dryRunMeetsTheWrite()
{
    QFETCH(QString, file);
    QFETCH(QString, mode);
    const QString target = QDir::toNativeSeparators(m_dir->filePath(file));
    // Stays empty in all modes but the locked folder, so those runs are started directly as the
    // current user.
    QStringList wrapper;
    const auto writable = qScopeGuard([&] { QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
    if (mode == u"read-only") {
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    } else if (mode == u"folder") {
        QVERIFY(QDir(m_dir->path()).mkdir(file));
    } else if (mode == u"locked folder") {
        ORVANTA_SKIP_WITHOUT(Facility::OtherUser);
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(writeAll(target, exampleFile()));
        // Mode 0755 on both folders lets another user enter and read them but not create or rename
        // anything inside. The outer folder needs it too, since QTemporaryDir creates it for its
        // owner alone and the other user would not get as far as "locked".
        QVERIFY(setModeAndOwner(m_dir->path(), 0755) && setModeAndOwner(QFileInfo(target).path(), 0755));
        // Config.xml itself may be written by anyone, so the refusal can come from the folder
        // alone. A dry run that looked just at the file's permissions would report success and
        // miss this case.
        QVERIFY(setModeAndOwner(target, 0666));
        wrapper = nobodyWrapper();
    }
    const QByteArray before = readAll(target);
    // Hidden entries are included so that a temporary file left next to the target is found. It is
    // taken after the mode has been set up and before either run. For the missing folder the list
    // is empty both times.
    const QStringList listing = QDir(QFileInfo(target).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList args{QStringLiteral("set"), target, QStringLiteral("main"), QStringLiteral("Text9")};
    // The real write goes first and sets the standard: the dry run must repeat its status and its
    // stderr word for word. Both work on the same state, because the write is required to fail and
    // the checks below require that nothing was left behind.
    const CliRun written = runCli(m_dir->path(), args, 120000, 0, wrapper);
    const CliRun tried = runCli(m_dir->path(), args + QStringList{QStringLiteral("--dry-run")}, 120000, 0, wrapper);
    QCOMPARE(written.exitCode, 1);
    QCOMPARE(tried.exitCode, written.exitCode);
    QCOMPARE(tried.err, written.err);
    QCOMPARE(tried.out, QByteArray());
    QCOMPARE(readAll(target), before);
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), listing);
}

// A write that starts a new FILE says so, and --dry-run says that it would.
void TestCliFleet::createdTold()
{
    const QString fresh = path("fresh.xml");
    const CliRun tried = run({QStringLiteral("set"), fresh, QStringLiteral("main"), QStringLiteral("Text1"), QStringLiteral("--dry-run")});
    QCOMPARE(tried.exitCode, 0);
    // Without --format json the notice goes to stderr although the command succeeds, so a status
    // of 0 doesn't mean that stderr is empty when a new file is started.
    QCOMPARE(tried.err, "orvanta-cli: would create a new configuration " + fresh.toUtf8() + "\n");
    QVERIFY(!QFileInfo::exists(fresh));
    // The dry run has to come first. It must still find no file and leave none; after the real
    // write the file exists and "created" would be false.
    for (const bool dryRun : {true, false}) {
        QStringList args{QStringLiteral("set"), fresh, QStringLiteral("main"), QStringLiteral("Text1"), QStringLiteral("--format"),
                         QStringLiteral("json")};
        if (dryRun)
            args << QStringLiteral("--dry-run");
        const CliRun r = run(args);
        QCOMPARE(r.exitCode, 0);
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(json.value(QStringLiteral("created")), QJsonValue(true));
        QCOMPARE(json.value(QStringLiteral("changed")), QJsonValue(true));
        QCOMPARE(QFileInfo::exists(fresh), !dryRun);
    }
    // Once it stands, nothing is created.
    const CliRun again = run({QStringLiteral("set"), fresh, QStringLiteral("main"), QStringLiteral("Text2"), QStringLiteral("--format"),
                              QStringLiteral("json")});
    QCOMPARE(QJsonDocument::fromJson(again.out).object().value(QStringLiteral("created")), QJsonValue(false));
}

// Builds a main() with a QCoreApplication, which is enough here because the tests need no window
// or display. The include after it brings in the code moc generates for the class, needed because
// a class with Q_OBJECT is defined in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_clifleet.moc"
