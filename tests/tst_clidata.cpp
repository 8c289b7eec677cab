// orvanta-cli's data for other programs: list as JSON and CSV, export and import of CSV with
// what spreadsheets put in cells, and diff between two files.

#include "clifields.h"
#include "clirun.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The test tables spell Cyrillic in UTF-8, so this goes through QString to get the single-byte
// form of the same text: "Пё" becomes the two bytes CF B8 here, where UTF-8 takes four.
QByteArray cp1251Of(const QByteArray &utf8)
{
    return toCp1251(QString::fromUtf8(utf8));
}

// Values with what CSV and JSON must carry: quotes, commas, line breaks, a backslash, a TAB,
// Cyrillic and an empty name.
SectionRows awkwardRows()
{
    // Number1 has an empty name and a comma in its dictionary, so one row covers both the empty
    // cell and a value that CSV must quote.
    return {field("Text1", "Сказал \"да\", и всё", "Да"), field("Text2", "две\r\nстроки\nи ещё", "Нет"),
            field("Number1", "", "a,b"), field("Date1", "back\\slash\ttab\x7F", "***")};
}

// What export must carry through a spreadsheet and back: quotes, delimiters, line breaks, a
// backslash, a TAB, Cyrillic, an empty name, cells a spreadsheet would run and a value that
// begins with the ' that keeps one from running.
SectionRows spreadsheetRows()
{
    // "a,b;c" holds both delimiters, so it needs quotes whichever of the two is chosen. The order
    // matters as well: Text3 is the fifth field and so row 6 of the CSV behind the header, which
    // is the row exportForms expects in the warning.
    return {field("Text1", "Сказал \"да\", и всё", "Да"), field("Text2", "две\r\nстроки\nи ещё", "Нет"),
            field("Number1", "", "a,b;c"), field("Date1", "back\\slash\ttab\x7F", "***"), field("Text3", "=1+1", "'=x")};
}

} // namespace

// SectionRows travels through QVariant as a column of the data tables, and addColumn and QFETCH
// need it known as a metatype. The macro has to stand outside any namespace and before the first
// use of the type in a table.
Q_DECLARE_METATYPE(orvanta::SectionRows)

class TestCliData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name: init runs before each test function and before each
    // row of its table, and a slot ending in _data fills the table for the slot of the same name
    // without that ending.
    void init();
    void listJson_data();
    void listJson();
    void exportImport();
    void importCsv_data();
    void importCsv();
    void importShapes_data();
    void importShapes();
    void importRefusals_data();
    void importRefusals();
    void exportForms_data();
    void exportForms();
    void diff_data();
    void diff();
    void diffJson();

private:
    // The test's directory goes along with the arguments, and a relative file name is taken from
    // there: exportImport passes a bare "main.csv" to -o and finds the file at path("main.csv").
    CliRun run(const QStringList &arguments) const { return runCli(m_dir->path(), arguments); }
    // In the system's own form, as a user types it and as the messages name it.
    QString path(const char *name) const { return QDir::toNativeSeparators(m_dir->filePath(QLatin1String(name))); }

    // A pointer, so that init can put a new directory in place for each run; QTemporaryDir removes
    // its folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliData::init()
{
    // The new directory is made before the old one is released. Each data row thus starts with an
    // empty folder, which importRefusals relies on when it counts the files left behind.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestCliData::listJson_data()
{
    // The column names here and the variable names in QFETCH must agree, and so must the types; a
    // mismatch shows only when the test runs.
    QTest::addColumn<QString>("section");
    QTest::addColumn<SectionRows>("rows");
    QTest::newRow("main, awkward values") << QStringLiteral("main") << awkwardRows();
    QTest::newRow("journal") << QStringLiteral("journal") << SectionRows{field("Text1", "Фамилия"), field("Date2", "Дата & время")};
    // No rows must still give a JSON array, an empty one, for the isArray check to hold.
    QTest::newRow("an empty section") << QStringLiteral("additional") << SectionRows{};
}

// Read back with QJsonDocument: every value as it stands, the dictionary only for main.
void TestCliData::listJson()
{
    QFETCH(QString, section);
    QFETCH(SectionRows, rows);
    // Whatever is neither main nor journal counts as additional, so a new section name in the
    // table needs a branch here too.
    const Section s = section == u"main" ? Section::MainForm : section == u"journal" ? Section::Journal : Section::Additional;
    QVERIFY(writeAll(path("fields.xml"), exampleWith(s, rows)));
    const CliRun r = run({QStringLiteral("list"), path("fields.xml"), section, QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isArray());
    const QJsonArray array = document.array();
    // Compared before the loop: a failed QCOMPARE leaves the function, so the loop runs only when
    // both sides have the same number of rows.
    QCOMPARE(array.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        // The rows hold their text in code page 1251 and JSON gives Unicode, so the expected side
        // is converted before the two are compared.
        QCOMPARE(object.value(QStringLiteral("code")).toString(), fromCp1251(rows.at(i).dataCode));
        QCOMPARE(object.value(QStringLiteral("name")).toString(), fromCp1251(rows.at(i).name));
        QCOMPARE(object.contains(QStringLiteral("dictionary")), s == Section::MainForm);
        // The count of keys catches a key too many, which the lookups by name would let pass: code
        // and name, and for main the dictionary as the third.
        QCOMPARE(object.keys().size(), s == Section::MainForm ? 3 : 2);
        if (s == Section::MainForm)
            QCOMPARE(object.value(QStringLiteral("dictionary")).toString(), fromCp1251(rows.at(i).dictionary));
    }
}

// Export writes RFC 4180 with a byte-order mark; import of it gives the file back byte for byte.
void TestCliData::exportImport()
{
    const QByteArray original = exampleWith(Section::MainForm, spreadsheetRows());
    QVERIFY(writeAll(path("fields.xml"), original));
    // The mark is a literal of its own because a hex escape takes every hex digit that follows:
    // joined to "code", \xBF would swallow the c. In the rows below, =1+1 stands as it is, while
    // '=x gets a second ', since import takes one off before a formula.
    const QByteArray csv = "\xEF\xBB\xBF" "code,name,dictionary\r\n"
                           "Text1,\"Сказал \"\"да\"\", и всё\",Да\r\n"
                           "Text2,\"две\r\nстроки\nи ещё\",Нет\r\n"
                           "Number1,,\"a,b;c\"\r\n"
                           "Date1,back\\slash\ttab\x7F,***\r\n"
                           "Text3,=1+1,''=x\r\n";
    // Without -o the CSV goes to stdout, mark included. Only status and stdout are compared here;
    // the warning that a formula cell brings is checked in exportForms.
    const CliRun toStdout = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main")});
    QCOMPARE(toStdout.exitCode, 0);
    QCOMPARE(toStdout.out, csv);
    const CliRun toFile = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("-o"),
                               QStringLiteral("main.csv")});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(readAll(path("main.csv")), csv);
    // list --format csv is the same text without the mark.
    QCOMPARE(run({QStringLiteral("list"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("--format"), QStringLiteral("csv")}).out,
             csv.mid(3));

    // Into a file whose main form held something else: first what it would change, then back
    // to the original bytes.
    QVERIFY(writeAll(path("other.xml"), exampleFile()));
    // other.xml starts with the example's two main fields, Number3 and Text4, and the CSV brings
    // five that share no code with them.
    const CliRun dry = run({QStringLiteral("import"), path("other.xml"), QStringLiteral("main"), path("main.csv"),
                            QStringLiteral("--dry-run")});
    QCOMPARE(dry.exitCode, 0);
    // With no code in common the rows pair by position: 1 and 2 are changed, each told as an old
    // and a new line, and 3 to 5 are added. Values are escaped to keep one row on one line: CR, LF
    // and TAB become \r, \n and \t, and a backslash is doubled, while U+007F passes as it is.
    QCOMPARE(dry.out, QByteArray("main: changed 1: Number3\tСумма\tНет\n"
                                 "main: into 1: Text1\tСказал \"да\", и всё\tДа\n"
                                 "main: changed 2: Text4\t***\tДа\n"
                                 "main: into 2: Text2\tдве\\r\\nстроки\\nи ещё\tНет\n"
                                 "main: added 3: Number1\t\ta,b;c\n"
                                 "main: added 4: Date1\tback\\\\slash\\ttab\x7F\t***\n"
                                 "main: added 5: Text3\t=1+1\t'=x\n"));
    QCOMPARE(readAll(path("other.xml")), exampleFile());
    const CliRun imported = run({QStringLiteral("import"), path("other.xml"), QStringLiteral("main"), path("main.csv")});
    QCOMPARE(imported.exitCode, 0);
    // What it changed, on stderr, in the words of the dry run.
    QCOMPARE(imported.err, dry.out);
    // The example and the original differ only in the main section, so replacing that section must
    // give the original's bytes, with nothing else in the file touched.
    QCOMPARE(readAll(path("other.xml")), original);
    // And from stdin into a new file.
    QVERIFY(writeAll(path("journal.csv"), run({QStringLiteral("export"), QStringLiteral(ORVANTA_TEST_DATA "/example.xml"),
                                                QStringLiteral("journal")}).out));
    // new.xml does not exist before this call, so import has to make the whole file and not just
    // replace a section in one.
    const CliRun fresh = run({QStringLiteral("import"), path("new.xml"), QStringLiteral("journal"), path("journal.csv")});
    QCOMPARE(fresh.exitCode, 0);
    QCOMPARE(run({QStringLiteral("list"), path("new.xml"), QStringLiteral("journal")}).out,
             QByteArray("Text1\tФамилия\nDate2\tДата & время\n"));
}

void TestCliData::importCsv_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("csv");
    // What list prints after the import: cells parted by TAB, one field to a line ended by LF,
    // with line breaks and TABs inside a value escaped. It is the whole listing, so a field left
    // over from the example would fail the row.
    QTest::addColumn<QByteArray>("listed");
    QTest::newRow("LF line ends, no mark, no last line end") << QStringLiteral("additional")
        << QByteArray("code,name\nText1,Имя\nNumber2,\"a\nb\"") << QByteArray("Text1\tИмя\nNumber2\ta\\nb\n");
    // Lines without a single delimiter are skipped wherever they stand. A row of empty cells such
    // as ";;" is another matter, see importShapes_data.
    QTest::newRow("blank lines are none") << QStringLiteral("journal") << QByteArray("code,name\r\n\r\nText1,x\r\n\r\n")
                                          << QByteArray("Text1\tx\n");
    QTest::newRow("a quoted empty cell") << QStringLiteral("main") << QByteArray("code,name,dictionary\r\nT,\"\",Да\r\n")
                                         << QByteArray("T\t\tДа\n");
    // A spreadsheet with Russian regional settings: ";" between cells, "CSV UTF-8" with its mark or
    // plain CSV in code page 1251; "Unicode text" is UTF-16 (refused below), TAB-separated text.
    const QByteArray semicolons = "code;name;dictionary\r\nT1;\"Итог; всего\";Да\r\nT2;a,b;Нет\r\n";
    // One listing for all three encodings below. The quoted cell keeps its ";" and the unquoted
    // a,b keeps its comma, which shows that the comma is plain text once ";" is the delimiter.
    const QByteArray semicolonsListed = "T1\tИтог; всего\tДа\nT2\ta,b\tНет\n";
    QTest::newRow("; in UTF-8 with a mark") << QStringLiteral("main") << "\xEF\xBB\xBF" + semicolons << semicolonsListed;
    QTest::newRow("; in UTF-8 without a mark") << QStringLiteral("main") << semicolons << semicolonsListed;
    QTest::newRow("; in code page 1251") << QStringLiteral("main") << cp1251Of(semicolons) << semicolonsListed;
    const QByteArray tabs = "code\tname\r\nT1\t\"a\tb\"\r\nT2\tИмя, отчество\r\n";
    const QByteArray tabsListed = "T1\ta\\tb\nT2\tИмя, отчество\n";
    QTest::newRow("TAB in UTF-8") << QStringLiteral("journal") << tabs << tabsListed;
    QTest::newRow("TAB in code page 1251") << QStringLiteral("journal") << cp1251Of(tabs) << tabsListed;
    // "Р" is D0 in code page 1251, a byte that opens a two-byte UTF-8 sequence, but the "а" after
    // it is E0 and not a continuation byte (80 to BF). The text is therefore not UTF-8 and must be
    // read as code page 1251.
    QTest::newRow("code page 1251 whose bytes could start UTF-8") << QStringLiteral("journal")
        << cp1251Of("code,name\r\nT1,Ра\r\n") << QByteArray("T1\tРа\n");
    // "ё" after "П" is CF B8, a valid UTF-8 sequence, by chance: the rest is not UTF-8.
    QTest::newRow("code page 1251 that holds UTF-8 by chance") << QStringLiteral("journal")
        << cp1251Of("code,name\r\nT1,Пётр\r\nT2,Семён\r\n") << QByteArray("T1\tПётр\nT2\tСемён\n");
    // The delimiter has to be found although the first header cell is quoted. Were the comma taken
    // instead, the row T1;a,b would split in the wrong place.
    QTest::newRow("a comma inside a quoted header cell is not the delimiter") << QStringLiteral("journal")
        << QByteArray("\"code\";name\r\nT1;a,b\r\n") << QByteArray("T1\ta,b\n");
    // One ' goes, and only where a formula character follows it, directly or behind a further ':
    // ''@y becomes '@y. 'plain and a lone ' stay, since nothing in them would run, so ordinary
    // text that begins with an apostrophe survives.
    QTest::newRow("the ' before a formula is taken off") << QStringLiteral("journal")
        << QByteArray("code,name\r\nT1,'=1+1\r\nT2,'-x\r\nT3,''@y\r\nT4,'plain\r\nT5,'\r\n")
        << QByteArray("T1\t=1+1\nT2\t-x\nT3\t'@y\nT4\t'plain\nT5\t'\n");
}

void TestCliData::importCsv()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, listed);
    QVERIFY(writeAll(path("fields.xml"), exampleFile()));
    QVERIFY(writeAll(path("in.csv"), csv));
    // -q: nothing on stderr of what it changed.
    const CliRun r = run({QStringLiteral("import"), path("fields.xml"), section, path("in.csv"), QStringLiteral("-q")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(run({QStringLiteral("list"), path("fields.xml"), section}).out, listed);
}

void TestCliData::importShapes_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    // The paths change with each temporary directory, so the table holds placeholders that
    // importShapes fills in before it compares.
    QTest::addColumn<QByteArray>("err"); // %FILE% and %CSV% stand for the paths
    QTest::addColumn<QByteArray>("listed");
    const QString main = QStringLiteral("main");
    // The main section of the example as list prints it. Rows that expect a refusal expect this
    // listing, which shows that the file kept its fields.
    const QByteArray exampleMain = "Number3\tСумма\tНет\nText4\t***\tДа\n";
    // Emptying a section that has fields takes --force. The refusal has a status of its own, 3,
    // apart from the 1 of a CSV that cannot be read.
    QTest::newRow("the header alone is refused") << main << QByteArray("code,name,dictionary\r\n") << QStringList() << 3
        << QByteArray("orvanta-cli: nothing written to %FILE%: %CSV% has no rows and would remove all 2 fields of section main; "
                      "--force writes it\n")
        << exampleMain;
    // The row ";;" has only empty cells and nothing after it, so it counts as no row at all; with
    // --force both fields go and the listing is empty.
    QTest::newRow("the header alone, forced") << main << QByteArray("code;name;dictionary\r\n;;\r\n") << QStringList{QStringLiteral("--force")} << 0
        << QByteArray("main: removed 1: Number3\tСумма\tНет\nmain: removed 2: Text4\t***\tДа\n") << QByteArray();
    // A dry run meets the same refusal, message and status as the real import, so a script can
    // learn of it beforehand.
    QTest::newRow("the header alone, dry run") << main << QByteArray("code,name,dictionary\r\n") << QStringList{QStringLiteral("--dry-run")} << 3
        << QByteArray("orvanta-cli: nothing written to %FILE%: %CSV% has no rows and would remove all 2 fields of section main; "
                      "--force writes it\n")
        << exampleMain;
    // Empty cells right of the header's last named column are dropped, and rows need not agree on
    // how many there are: the header has five cells and Text4 four. What is left is one change,
    // the dictionary of row 1.
    QTest::newRow("trailing empty rows and columns, as Excel saves them") << main
        << QByteArray("code;name;dictionary;;\r\nNumber3;Сумма;Да;;\r\nText4;***;Да;\r\n;;;;\r\n;;;;\r\n") << QStringList() << 0
        << QByteArray("main: changed 1: Number3\tСумма\tНет\nmain: into 1: Number3\tСумма\tДа\n") << QByteArray("Number3\tСумма\tДа\nText4\t***\tДа\n");
    QTest::newRow("nothing changed, nothing told") << main << QByteArray("code,name,dictionary\r\nNumber3,Сумма,Нет\r\nText4,***,Да\r\n")
        << QStringList() << 0 << QByteArray() << exampleMain;
    QTest::newRow("-q tells nothing") << main << QByteArray("code,name,dictionary\r\nT,x,Да\r\n") << QStringList{QStringLiteral("-q")} << 0
        << QByteArray() << QByteArray("T\tx\tДа\n");
    // Dropping stops at a filled cell: the y stands in column 5, so the row counts as five columns
    // against the header's three. Otherwise its text would be lost without a word.
    QTest::newRow("a filled cell right of the header") << main << QByteArray("code;name;dictionary\r\nT;x;Да;;y\r\n") << QStringList() << 1
        << QByteArray("orvanta-cli: %CSV%: row 2: 5 columns, not the 3 of the header\n") << exampleMain;
    // An empty row is dropped only at the end. With U behind it, it is a field without a data
    // code, and it is row 3 because the header counts as row 1.
    QTest::newRow("an empty row between rows") << main << QByteArray("code;name;dictionary\r\nT;x;Да\r\n;;\r\nU;y;Нет\r\n") << QStringList() << 1
        << QByteArray("orvanta-cli: %CSV%: row 3, column 1 (code): the data code is empty\n") << exampleMain;
    // The journal has no dictionary column. The message spells the expected header with ";", the
    // delimiter found in the file, so that it can be copied as it stands.
    QTest::newRow("the header told with its delimiter") << QStringLiteral("journal") << QByteArray("code;name;dictionary\r\nT;x;y\r\n")
        << QStringList() << 1
        << QByteArray("orvanta-cli: %CSV%: row 1: the header is not code;name, the columns of section journal\n")
        << QByteArray("Text1\tФамилия\nDate2\tДата & время\n");
    // The length is given because the bytes end in four NULs; without it QByteArray would stop at
    // the first of them.
    QTest::newRow("Excel 97-2003's .xls") << main << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12) << QStringList() << 1
        << QByteArray("orvanta-cli: %CSV%: an Excel 97-2003 workbook (.xls), which import does not read: save it as .xlsx or as CSV\n")
        << exampleMain;
    // The import sets no such limit on length. With -q the long value is not repeated on stderr,
    // so the comparison there is with nothing.
    QTest::newRow("a value longer than the picker's box") << QStringLiteral("additional") << "code,name\r\nText1," + QByteArray(40000, 'n') + "\r\n"
        << QStringList{QStringLiteral("-q")} << 0 << QByteArray() << "Text1\t" + QByteArray(40000, 'n') + "\n";
}

// What a spreadsheet saves and what a mistake leaves: status, stderr and the fields after.
void TestCliData::importShapes()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);
    QFETCH(QByteArray, listed);
    QVERIFY(writeAll(path("fields.xml"), exampleFile()));
    QVERIFY(writeAll(path("in.csv"), csv));
    const CliRun r = run(QStringList{QStringLiteral("import"), path("fields.xml"), section, path("in.csv")} + options);
    QCOMPARE(r.exitCode, exitCode);
    // replace changes the array it is called on, hence the copy of err.
    QCOMPARE(r.err, QByteArray(err).replace("%FILE%", path("fields.xml").toUtf8()).replace("%CSV%", path("in.csv").toUtf8()));
    QCOMPARE(run({QStringLiteral("list"), path("fields.xml"), section}).out, listed);
}

void TestCliData::importRefusals_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("csv");
    // importRefusals compares only the start of stderr, so a message here may break off early, as
    // "the header is not" does.
    QTest::addColumn<QByteArray>("message"); // after "orvanta-cli: CSV: "
    const QString main = QStringLiteral("main");
    QTest::newRow("outside code page 1251") << main << QByteArray("code,name,dictionary\r\nT,a,Да\r\nT,\"漢\nx\",Да\r\n")
        << QByteArray("row 3, column 2 (name): character U+6F22 is not in code page 1251");
    // In a QString this character is two surrogates. The message must name the one code point,
    // U+1F600, and not either half.
    QTest::newRow("beyond the BMP") << QStringLiteral("journal") << QByteArray("code,name\r\nT\xF0\x9F\x98\x80,a\r\n")
        << QByteArray("row 2, column 1 (code): character U+1F600 is not in code page 1251");
    QTest::newRow("no data code") << main << QByteArray("code,name,dictionary\r\n,a,Да\r\n")
        << QByteArray("row 2, column 1 (code): the data code is empty");
    // The mark settles the encoding: without it these bytes would be read as code page 1251,
    // behind it they are an error.
    QTest::newRow("not UTF-8 behind UTF-8's mark") << main << QByteArray("\xEF\xBB\xBF" "code,name,dictionary\r\nT,\xCF\xF0\xE8,Да\r\n")
        << QByteArray("row 2, column 2 (name): not UTF-8, though the text begins with UTF-8's byte-order mark");
    // Mostly UTF-8: a cell pasted from a code page 1251 file, not code page 1251 throughout.
    QTest::newRow("UTF-8 with a code page 1251 cell") << QStringLiteral("journal")
        << "code,name\r\nT1,Имя\r\nT2,Фамилия\r\nT3," + cp1251Of("ёж") + "\r\n"
        << QByteArray("row 4, column 2 (name): not UTF-8, though most of the text is; save the CSV as UTF-8 throughout");
    // B9 is a continuation byte with nothing before it, so the text is not valid UTF-8, yet its
    // other Cyrillic is. Falling back to code page 1251 would garble those names, so the file is
    // refused. In importCsv_data the balance is the other way: one sequence valid by chance does
    // not make the text UTF-8.
    QTest::newRow("UTF-8 with one code page 1251 byte in a code") << main
        << QByteArray("code,name,dictionary\r\nT\xB9,Имя,Да\r\nT2,Фамилия,Нет\r\n")
        << QByteArray("row 2, column 1 (code): not UTF-8, though most of the text is");
    QTest::newRow("another header") << main << QByteArray("code,name\r\nT,a\r\n")
        << QByteArray("row 1: the header is not code,name,dictionary, the columns of section main");
    QTest::newRow("a column too few") << main << QByteArray("code,name,dictionary\r\nT,a,Да\r\nT,a\r\n")
        << QByteArray("row 3: 2 columns, not the 3 of the header");
    QTest::newRow("an unclosed quote") << main << QByteArray("code,name,dictionary\r\nT,\"a,Да\r\n")
        << QByteArray("row 2, column 2: a quoted field is not closed");
    QTest::newRow("a quote inside a field") << main << QByteArray("code,name,dictionary\r\nT,a\"b,Да\r\n")
        << QByteArray("row 2, column 2: a quote inside a field that does not start with one");
    QTest::newRow("text after a closing quote") << main << QByteArray("code,name,dictionary\r\nT,\"a\"b,Да\r\n")
        << QByteArray("row 2, column 2: text after a closing quote");
    QTest::newRow("empty") << main << QByteArray() << QByteArray("row 1: the header is not");
    // What XML cannot hold, and what a save would not give back.
    const QByteArray journal = "code,name\r\n";
    // Each cell is put in the name column of row 2, so the messages share their place. "a\0b"
    // needs its length, as the NUL would end it, and the U+001F cell is quoted to show that quotes
    // do not exempt a character.
    const struct { const char *tag; QByteArray cell; const char *message; } controls[] = {
        {"NUL", QByteArray("a\0b", 3), "row 2, column 2 (name): control character U+0000, which XML cannot hold"},
        {"U+0001", "a\x01", "row 2, column 2 (name): control character U+0001, which XML cannot hold"},
        {"ESC", "\x1B[1m", "row 2, column 2 (name): control character U+001B, which XML cannot hold"},
        {"U+001F", "\"x\x1F\"", "row 2, column 2 (name): control character U+001F, which XML cannot hold"},
        {"a mark at the start of a cell", "\xEF\xBB\xBFx", "row 2, column 2 (name): a byte-order mark (U+FEFF) inside the cell"},
        {"a mark inside a cell", "x\xEF\xBB\xBFy", "row 2, column 2 (name): a byte-order mark (U+FEFF) inside the cell"},
    };
    // Each cell runs twice, without and with a mark at the start of the text. The mark is accepted
    // there and nowhere else, so the second run of the two mark cases holds one that is fine and
    // one that is refused.
    for (const auto &c : controls) {
        QTest::newRow(c.tag) << QStringLiteral("journal") << journal + "T," + c.cell + "\r\n" << QByteArray(c.message);
        QTest::newRow((QByteArray(c.tag) + " behind UTF-8's mark").constData()) << QStringLiteral("journal")
            << "\xEF\xBB\xBF" + journal + "T," + c.cell + "\r\n" << QByteArray(c.message);
    }
    // CF F0 is not valid UTF-8, so this text is read as code page 1251; the check for control
    // characters has to hold on that path too.
    QTest::newRow("a control in a code page 1251 text") << QStringLiteral("journal") << QByteArray("code;name\r\nT\x02;\xCF\xF0\r\n")
        << QByteArray("row 2, column 1 (code): control character U+0002");
    const QByteArray text = "code,name\r\nT,Имя\r\n";
    const QString unicode = QString::fromUtf8(text);
    // size() counts 16-bit units, so the length in bytes is twice that. The units come in the
    // host's byte order, which makes this little-endian on a little-endian host.
    QByteArray le(reinterpret_cast<const char *>(unicode.utf16()), unicode.size() * 2);
    QByteArray be = le;
    // Swaps the two bytes of each unit: the "c" of code goes from 63 00 to 00 63.
    for (qsizetype i = 0; i + 1 < be.size(); i += 2)
        std::swap(be[i], be[i + 1]);
    const QByteArray utf16 = "the text is UTF-16; import takes UTF-8 or code page 1251";
    QTest::newRow("UTF-16 LE with its mark") << QStringLiteral("journal") << "\xFF\xFE" + le << utf16;
    QTest::newRow("UTF-16 BE with its mark") << QStringLiteral("journal") << "\xFE\xFF" + be << utf16;
    // Without a mark only the bytes themselves can tell, here the zero in every unit of the Latin
    // text and the line ends.
    QTest::newRow("UTF-16 LE without a mark") << QStringLiteral("journal") << le << utf16;
    QTest::newRow("UTF-16 BE without a mark") << QStringLiteral("journal") << be << utf16;
}

// A CSV the picker would not take is refused, naming the row and column; nothing is written.
void TestCliData::importRefusals()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, message);
    QVERIFY(writeAll(path("fields.xml"), exampleFile()));
    QVERIFY(writeAll(path("in.csv"), csv));
    const CliRun r = run({QStringLiteral("import"), path("fields.xml"), section, path("in.csv")});
    QCOMPARE(r.exitCode, 1);
    const QByteArray expected = "orvanta-cli: " + path("in.csv").toUtf8() + ": " + message;
    QVERIFY2(r.err.startsWith(expected), r.err.constData());
    QCOMPARE(readAll(path("fields.xml")), exampleFile());
    // Only fields.xml and in.csv may remain. Hidden files are counted as well, so a temporary file
    // left by a refused import would show.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestCliData::exportForms_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("firstLines"); // the CSV's start, behind its mark
    QTest::addColumn<bool>("warns");
    QTest::newRow("commas") << QStringList{} << QByteArray("code,name,dictionary\r\nText1,\"Сказал \"\"да\"\", и всё\",Да\r\n") << true;
    QTest::newRow("semicolons") << QStringList{QStringLiteral("--delimiter"), QStringLiteral(";")}
        << QByteArray("code;name;dictionary\r\nText1;\"Сказал \"\"да\"\", и всё\";Да\r\n") << true;
    QTest::newRow("TAB") << QStringList{QStringLiteral("--delimiter"), QStringLiteral("tab")}
        << QByteArray("code\tname\tdictionary\r\nText1\t\"Сказал \"\"да\"\", и всё\"\tДа\r\n") << true;
    // The options are written here with "=", the other spelling of the form used above. The first
    // lines match the row with plain semicolons because Text1 holds no formula; the difference
    // shows further down, in the check for '=1+1.
    QTest::newRow("semicolons, formulas quoted") << QStringList{QStringLiteral("--delimiter=;"), QStringLiteral("--formulas=quote")}
        << QByteArray("code;name;dictionary\r\nText1;\"Сказал \"\"да\"\", и всё\";Да\r\n") << false;
}

// Each form export writes, import takes back byte for byte; a cell a spreadsheet would run is
// told once, or written behind a ' with --formulas=quote.
void TestCliData::exportForms()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, firstLines);
    QFETCH(bool, warns);
    SectionRows rows = spreadsheetRows();
    // Two more rows with cells that begin with +, -, @ and TAB, so that the round trip covers
    // those as well as the = of Text3.
    rows.append(field("Text6", "+7 495", "-"));
    rows.append(field("Text7", "@x", "\tначало"));
    const QByteArray original = exampleWith(Section::MainForm, rows);
    QVERIFY(writeAll(path("fields.xml"), original));
    const CliRun exported = run(QStringList{QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("-o"),
                                            path("main.csv")} + options);
    QCOMPARE(exported.exitCode, 0);
    // Rows 6, 7 and 8 all hold such cells, but only the first is named: row 6 is the header and
    // five fields, column 2 the name =1+1. With --formulas=quote there is nothing left to warn of.
    QCOMPARE(exported.err, warns ? "orvanta-cli: warning: " + path("fields.xml").toUtf8() + ": row 6, column 2 begins with =, +, -, @, "
                                   "TAB or CR, which a spreadsheet may run as a formula; --formulas=quote writes such cells behind a '\n"
                                 : QByteArray());
    const QByteArray csv = readAll(path("main.csv"));
    QVERIFY2(csv.startsWith("\xEF\xBB\xBF" + firstLines), csv.constData());
    QCOMPARE(csv.contains("'=1+1"), !warns);
    // The second ' is there in both modes. Import takes one off in any case, so '=x written as it
    // stands would come back as =x.
    QCOMPARE(csv.contains("''=x"), true);
    QVERIFY(writeAll(path("other.xml"), exampleFile()));
    // No option tells import the delimiter or the quoting; it has to find both in the file and
    // still give the original's bytes.
    const CliRun imported = run({QStringLiteral("import"), path("other.xml"), QStringLiteral("main"), path("main.csv"), QStringLiteral("-q")});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.err, QByteArray());
    QCOMPARE(readAll(path("other.xml")), original);
}

void TestCliData::diff_data()
{
    QTest::addColumn<SectionRows>("a");
    QTest::addColumn<SectionRows>("b");
    // 0 when the files are the same and 1 when they differ, as with the usual diff; 2 is for
    // trouble, see diffJson.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("printed");
    const SectionRows three{field("Text1", "a", "Да"), field("Text2", "b", "Нет"), field("Text3", "c", "Да")};
    QTest::newRow("equal") << three << three << 0 << QByteArray();
    // The number is the row's place in the second file. Text2 and Text3 move down by one and are
    // not reported, since their order among the kept rows is the same.
    QTest::newRow("an insertion") << three
        << SectionRows{field("Text1", "a", "Да"), field("Date1", "new", "Нет"), field("Text2", "b", "Нет"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: added 2: Date1\tnew\tНет\n");
    QTest::newRow("insertions at both ends") << three
        << SectionRows{field("X", "x", "Да"), field("Text1", "a", "Да"), field("Text2", "b", "Нет"), field("Text3", "c", "Да"),
                       field("Y", "y", "Да")}
        << 1 << QByteArray("main: added 1: X\tx\tДа\nmain: added 5: Y\ty\tДа\n");
    // A removed row has its number from the first file, the only one that holds it.
    QTest::newRow("a deletion") << three << SectionRows{field("Text1", "a", "Да"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: removed 2: Text2\tb\tНет\n");
    QTest::newRow("a change of name") << three
        << SectionRows{field("Text1", "a", "Да"), field("Text2", "Итог", "Нет"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: changed 2: Text2\tb\tНет\nmain: into 2: Text2\tИтог\tНет\n");
    // The code differs, but the rows on both sides match, so the one row left between them on each
    // side is told as a change and not as a removal and an addition.
    QTest::newRow("a change of code") << three
        << SectionRows{field("Text1", "a", "Да"), field("Number9", "b", "Нет"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: changed 2: Text2\tb\tНет\nmain: into 2: Number9\tb\tНет\n");
    // Two old rows stand against one new. Pairing by position would turn Text2 into Text3; the
    // common code makes Text3 the pair, with row 3 in the first file and row 2 in the second, and
    // leaves Text2 as removed.
    QTest::newRow("a change beside a deletion: the code pairs them") << three
        << SectionRows{field("Text1", "a", "Да"), field("Text3", "c!", "Да")}
        << 1 << QByteArray("main: removed 2: Text2\tb\tНет\nmain: changed 3: Text3\tc\tДа\nmain: into 2: Text3\tc!\tДа\n");
    // B, C and D keep their order and are passed over; only A is told, with its old and its new
    // row, and not as a removal and an addition.
    QTest::newRow("a move") << SectionRows{field("A", "1", "Да"), field("B", "2", "Да"), field("C", "3", "Да"), field("D", "4", "Да")}
        << SectionRows{field("B", "2", "Да"), field("C", "3", "Да"), field("D", "4", "Да"), field("A", "1", "Да")}
        << 1 << QByteArray("main: moved 1 -> 4: A\t1\tДа\n");
    // A code may occur more than once, so it cannot serve as a key by itself. The rows equal in
    // full, a and b, are matched first, which leaves B as the one added.
    QTest::newRow("duplicated codes, an insertion") << SectionRows{field("T", "a", "Да"), field("T", "b", "Да")}
        << SectionRows{field("T", "a", "Да"), field("T", "B", "Да"), field("T", "b", "Да")}
        << 1 << QByteArray("main: added 2: T\tB\tДа\n");
    QTest::newRow("duplicated codes, a deletion") << SectionRows{field("T", "a", "Да"), field("T", "b", "Да"), field("T", "c", "Да")}
        << SectionRows{field("T", "a", "Да"), field("T", "c", "Да")}
        << 1 << QByteArray("main: removed 2: T\tb\tДа\n");
    QTest::newRow("duplicated codes, a change") << SectionRows{field("T", "a", "Да"), field("T", "b", "Да"), field("T", "c", "Да")}
        << SectionRows{field("T", "a", "Да"), field("T", "x", "Да"), field("T", "c", "Да")}
        << 1 << QByteArray("main: changed 2: T\tb\tДа\nmain: into 2: T\tx\tДа\n");
    // Rows that are alike in full pair from the top, so the one without a partner is the last, row
    // 3.
    QTest::newRow("duplicated rows, one removed") << SectionRows{field("T", "a", "Да"), field("T", "a", "Да"), field("T", "a", "Да")}
        << SectionRows{field("T", "a", "Да"), field("T", "a", "Да")}
        << 1 << QByteArray("main: removed 3: T\ta\tДа\n");
}

// Per section, what was added, removed, changed and moved; rows from 1.
void TestCliData::diff()
{
    QFETCH(SectionRows, a);
    QFETCH(SectionRows, b);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, printed);
    QVERIFY(writeAll(path("a.xml"), exampleWith(Section::MainForm, a)));
    QVERIFY(writeAll(path("b.xml"), exampleWith(Section::MainForm, b)));
    const CliRun all = run({QStringLiteral("diff"), path("a.xml"), path("b.xml")});
    QCOMPARE(all.exitCode, exitCode);
    QCOMPARE(all.out, printed);
    QCOMPARE(all.err, QByteArray());
    const CliRun main = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("main")});
    QCOMPARE(main.out, printed);
    // The other sections are the same.
    const CliRun journal = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("journal")});
    // With a section named, the status speaks for that section alone: 0 here even in the rows
    // where the main sections differ.
    QCOMPARE(journal.exitCode, 0);
    QCOMPARE(journal.out, QByteArray());
}

void TestCliData::diffJson()
{
    QVERIFY(writeAll(path("a.xml"), exampleFile()));
    // Against the example's journal, Text1 then Date2, this swaps the two, gives Text1 a new name
    // and adds Text5.
    QVERIFY(writeAll(path("b.xml"), exampleWith(Section::Journal, {field("Date2", "Дата & время"), field("Text1", "Имя"),
                                                                   field("Text5", "x")})));
    const CliRun r = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 1);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // QJsonObject gives its keys sorted, so this checks that all three sections are there and not
    // in which order they were written. Sections without changes are present too, with empty
    // lists.
    QCOMPARE(json.keys(), (QStringList{QStringLiteral("additional"), QStringLiteral("journal"), QStringLiteral("main")}));
    for (const char *same : {"main", "additional"}) {
        const QJsonObject section = json.value(QLatin1String(same)).toObject();
        for (const char *kind : {"added", "removed", "changed", "moved"})
            QVERIFY(section.value(QLatin1String(kind)).toArray().isEmpty());
    }
    const QJsonObject journal = json.value(QStringLiteral("journal")).toObject();
    // Date2 is the row that matches in full and stays put. Text1 pairs by code as a change from
    // row 1 to row 2, so its new place is told there and moved stays empty. "after" is the code of
    // the row before the added one. Journal fields carry no dictionary, and the comparison of
    // objects does not depend on the order of keys.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "added": [{"row": 3, "field": {"code": "Text5", "name": "x"}, "after": "Text1"}],
        "removed": [],
        "changed": [{"from": 1, "to": 2, "old": {"code": "Text1", "name": "Фамилия"}, "new": {"code": "Text1", "name": "Имя"}}],
        "moved": []
    })").object();
    QCOMPARE(journal, expected);

    // -o FILE: the same bytes in the file, the same status, nothing on stdout; a file that
    // cannot be written is trouble, 2.
    const CliRun toFile = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("--format"), QStringLiteral("json"),
                               QStringLiteral("-o"), path("changes.json")});
    QCOMPARE(toFile.exitCode, 1);
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(readAll(path("changes.json")), r.out);
    // A folder under the output's name makes the write fail without any change of permissions.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const CliRun refused = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("-o"), path("folder")});
    // The files differ, which alone would give 1; the failed write must win, or a script would
    // take a missing report for a finished one.
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.startsWith("orvanta-cli: Couldn't create the file! (" + path("folder").toUtf8()), refused.err.constData());
}

// The tests only start a program and read files, so the application is made without a GUI and
// needs no display. The .moc include follows because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestCliData)
#include "tst_clidata.moc"
