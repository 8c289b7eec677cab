// orvanta-cli's workbooks, seen by a second reader: openpyxl (tests/workbook.py) opens what export
// wrote, checks that every cell is text with the header and drop-downs, changes cells as a
// spreadsheet would, and import takes the result back or refuses the cell that is not text.

#include "catalogues.h"
#include "clifields.h"
#include "clirun.h"
#include "configurationfile.h"
#include "testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// What a spreadsheet turns into something else unless the cell is text: leading zeros, numbers in
// any form, formulas, dates; and what a workbook must carry: spaces at the ends, line breaks, a
// TAB, the sequence a workbook escapes control characters with, an empty name, Cyrillic.
SectionRows spreadsheetRows()
{
    // These ten rows land in sheet rows 2 to 11, below the header, so element i stands in row i +
    // 2: "1E5" is element 1 and its name "=1+1" is cell B3. The tables of changedCell and
    // refusedCell name cells by that count, so adding, removing or reordering rows here means
    // adjusting their addresses, above all A12, the first free row.
    return {field("007", "00123", "Да"), field("1E5", "=1+1", "Нет"), field("Text1", "+100", "-10%"),
            field("Text2", "1-2", "01.02"), field("Text3", "=СУММ(A1:A2)", "@x"),
            field("Text4", "  два пробела ", "Нет"), field("Text5", "две\nстроки\tи ещё", "Нет"),
            field("Number1", "", "Да"), field("Date/Time7", "'=x", "TRUE"), field("Number2", "последнее", "")};
}

// A workbook keeps a CR as _x000D_, and the underscore of a value's own _xHHHH_ as _x005F_, as
// Excel reads them; openpyxl reads neither, so only orvanta-cli's own reading checks these.
SectionRows escapedRows()
{
    // A CR is tried both before a LF and alone, because an XML parser turns either into a plain LF
    // unless it is escaped. "_x0041_" would come back as "A" if its underscore were not escaped.
    // "_x00", "_x" and "_" are beginnings of an escape that must survive as they are.
    return {field("Text1", "две\r\nстроки\rи CR", "Нет"), field("Text2", "_x0041_ и _x005F_ и _x00", "_X004a_"),
            field("Text3", "_", "_x")};
}

// Tells whether the value openpyxl reports can be compared with the expected one.
bool openpyxlReads(const QString &value)
{
    // The test is wider than the escape itself: any "_x", in either case, rules the value out, so
    // "_x" and "_X004a_" are both passed over. For such a cell exported() still checks type,
    // format, weight and width, and the import that follows checks the value.
    return !value.contains(u'\r') && !value.contains(QLatin1String("_x"), Qt::CaseInsensitive);
}

} // namespace

// QTest keeps the values of a data column by their meta type, so addColumn<SectionRows> and QFETCH
// need this. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(orvanta::SectionRows)

class TestCliWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QTest calls this before every data row, not just once for each test function, so each row
    // starts in an empty directory and names such as fields.xml can be used again.
    void init();
    void exported_data();
    void exported();
    void changedCell_data();
    void changedCell();
    void refusedCell_data();
    void refusedCell();
    void damagedWorkbook_data();
    void damagedWorkbook();
    void longValue();
    void exportOptions();

private:
    CliRun run(const QStringList &arguments) const { return runCli(m_dir->path(), arguments); }
    // Native separators matter because the expected error messages are put together from this path
    // and compared with what orvanta-cli prints.
    QString path(const char *name) const { return QDir::toNativeSeparators(m_dir->filePath(QLatin1String(name))); }
    // tests/workbook.py with `arguments`; its standard output.
    QByteArray openpyxl(const QStringList &arguments) const;
    // The first sheet as openpyxl reads it.
    QJsonObject described(const QString &workbook) const;

    // Null until the first init(). run(), path() and openpyxl() dereference it, so initTestCase(),
    // which QTest calls earlier, must not use them.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Returns an empty array when the script fails, after a warning with its standard error. It cannot
// use QVERIFY, which returns without a value, so a failure shows up in the checks the caller makes
// afterwards.
QByteArray TestCliWorkbook::openpyxl(const QStringList &arguments) const
{
    QProcess python;
    python.setWorkingDirectory(m_dir->path());
    python.start(QStringLiteral(ORVANTA_PYTHON), QStringList{QStringLiteral(ORVANTA_WORKBOOK_SCRIPT)} + arguments);
    // waitForFinished has to come first: exit status and exit code mean something only once the
    // process has ended. It also returns false if python could not be started or is still running
    // after 60 seconds.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning("workbook.py %s: %s", qPrintable(arguments.join(u' ')), python.readAllStandardError().constData());
        return {};
    }
    return python.readAllStandardOutput();
}

QJsonObject TestCliWorkbook::described(const QString &workbook) const
{
    // Output that is empty or not JSON gives an empty object, so in exported() the comparison of
    // the sheet's name already fails.
    return QJsonDocument::fromJson(openpyxl({QStringLiteral("describe"), workbook})).object();
}

void TestCliWorkbook::initTestCase()
{
    // A skip in initTestCase skips every test of the class, so no other function has to ask
    // whether python is there.
    if (QStringLiteral(ORVANTA_PYTHON).isEmpty())
        QSKIP("no python3 with openpyxl on this system (scripts/setup.sh installs python3-openpyxl)");
#ifdef Q_OS_WIN
    QSKIP("openpyxl runs on the build's host; scripts/windows-zip-check.sh checks the Windows build's workbooks with it");
#endif
}

void TestCliWorkbook::init()
{
    // The new directory is made before the old one is let go, and the old QTemporaryDir then
    // removes its directory with all the files of the previous data row.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestCliWorkbook::exported_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<SectionRows>("rows");
    QTest::newRow("main, what spreadsheets change") << QStringLiteral("main") << spreadsheetRows();
    QTest::newRow("main, what a workbook escapes") << QStringLiteral("main") << escapedRows();
    // Rows of two values, for a section whose header is code and name alone; the checks for the
    // third column and its drop-down then fall away.
    QTest::newRow("journal, no dictionary column") << QStringLiteral("journal") << SectionRows{field("Text1", "Фамилия"), field("Date2", "01.02")};
    QTest::newRow("additional, empty") << QStringLiteral("additional") << SectionRows{};
}

// Every cell is text (typed later too), the header is bold and stays in view, the columns are as
// wide as their values, the drop-downs offer the catalogue and Да/Нет; import of it gives the
// file back byte for byte, and exporting again gives the same workbook.
void TestCliWorkbook::exported()
{
    QFETCH(QString, section);
    QFETCH(SectionRows, rows);
    // Any name but main and journal is taken as additional, so a row for a further section needs
    // its own case here. The name itself also goes to the command line and is expected back as the
    // sheet's name.
    const Section s = section == u"main" ? Section::MainForm : section == u"journal" ? Section::Journal : Section::Additional;
    const bool dictionary = s == Section::MainForm;
    const QByteArray original = exampleWith(s, rows);
    QVERIFY(writeAll(path("fields.xml"), original));
    const CliRun exported = run({QStringLiteral("export"), path("fields.xml"), section, QStringLiteral("-o"), path("fields.xlsx")});
    QCOMPARE(exported.exitCode, 0);
    QCOMPARE(exported.err, QByteArray());

    const QJsonObject sheet = described(path("fields.xlsx"));
    QCOMPARE(sheet.value(QStringLiteral("sheet")).toString(), section);
    // Panes frozen at A2 keep what lies above row 2, the header, in view.
    QCOMPARE(sheet.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    const QJsonArray cells = sheet.value(QStringLiteral("cells")).toArray();
    // The expected cells are read back from the file's bytes rather than taken from the test's
    // rows, so the sheet is compared with what the configuration file really lists.
    const SectionRows listed = ConfigurationFile::fromBytes(original).listedFields(s);
    QCOMPARE(cells.size(), listed.size() + 1);
    const QStringList header = dictionary ? QStringList{QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("dictionary")}
                                          : QStringList{QStringLiteral("code"), QStringLiteral("name")};
    // The longest single line of each column in characters, header included, gathered while the
    // cells are checked and compared with the column widths below.
    QList<qsizetype> widest(header.size(), 0);
    for (qsizetype r = 0; r < cells.size(); ++r) {
        const QJsonArray row = cells.at(r).toArray();
        QCOMPARE(row.size(), header.size());
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QJsonObject cell = row.at(c).toObject();
            // Sheet row 0 is the header and row r holds field r - 1, whose bytes are in code page
            // 1251. The column index serves both the header and the field's value, so the two must
            // keep the same order.
            const QString expected = r ? fromCp1251(listed.at(r - 1).value(int(c))) : header.at(c);
            const QByteArray where = QStringLiteral("row %1, column %2").arg(r + 1).arg(c + 1).toUtf8();
            if (openpyxlReads(expected))
                QVERIFY2(cell.value(QStringLiteral("value")).toString() == expected || (expected.isEmpty() && cell.value(QStringLiteral("value")).isNull()),
                         where.constData());
            // An empty cell has no text whose type could be checked, but its format must still be
            // "@", the text format, so that what is typed there later stays text.
            QVERIFY2(expected.isEmpty() || cell.value(QStringLiteral("type")).toString() == u's', where.constData());
            QVERIFY2(cell.value(QStringLiteral("format")).toString() == u'@', where.constData());
            QCOMPARE(cell.value(QStringLiteral("bold")).toBool(), r == 0);
            // A value with line breaks counts by its longest line: "две\nстроки\tи ещё" asks for
            // 12 characters, not 16. In the name column of spreadsheetRows() the widest is "  два
            // пробела " with 14, so a width from 14 to 18 passes.
            for (const QStringView line : QStringView(expected).split(u'\n'))
                widest[c] = std::max(widest[c], line.size());
        }
    }
    const QJsonObject widths = sheet.value(QStringLiteral("widths")).toObject();
    const QJsonObject columnFormats = sheet.value(QStringLiteral("columnFormats")).toObject();
    for (qsizetype c = 0; c < header.size(); ++c) {
        // Adding the index to 'A' gives the letter for the first 26 columns; there are at most
        // three here.
        const QString letter(QChar(char16_t(u'A' + c)));
        QVERIFY2(widths.value(letter).toDouble() >= widest.at(c) && widths.value(letter).toDouble() <= widest.at(c) + 4,
                 qPrintable(letter));
        // The format of the column itself covers the cells below the last row, which are not in
        // the list of cells checked above.
        QCOMPARE(columnFormats.value(letter).toString(), QStringLiteral("@"));
    }
    QStringList codes;
    for (const char *code : sectionCatalogue(s))
        codes << QString::fromUtf8(code);
    // The ranges begin at row 2 to leave the header out and end at 1048576, the last row an .xlsx
    // sheet can have, so rows added later get the drop-down too. A fixed list is written as one
    // quoted string with commas between its entries. The arrays are compared whole, so the order
    // counts, codes before dictionary, and an extra validation fails the test.
    QJsonArray validations{QJsonObject{{QStringLiteral("sqref"), QStringLiteral("A2:A1048576")}, {QStringLiteral("type"), QStringLiteral("list")},
                                       {QStringLiteral("list"), u'"' + codes.join(u',') + u'"'}}};
    if (dictionary)
        validations.append(QJsonObject{{QStringLiteral("sqref"), QStringLiteral("C2:C1048576")}, {QStringLiteral("type"), QStringLiteral("list")},
                                       {QStringLiteral("list"), QStringLiteral("\"Да,Нет\"")}});
    QCOMPARE(sheet.value(QStringLiteral("validations")).toArray(), validations);

    // Into a file whose section held something else, and back (an empty sheet that empties the
    // section is forced).
    QVERIFY(writeAll(path("other.xml"), exampleFile()));
    // --force is given for every section, though it is the empty sheet that needs it. Because the
    // target began as exampleFile(), equality with the original shows that the old rows are gone
    // and the rest of the file is unchanged.
    const CliRun imported = run({QStringLiteral("import"), path("other.xml"), section, path("fields.xlsx"), QStringLiteral("--force")});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(readAll(path("other.xml")), original);
    // Without -o the workbook goes to the standard output. Equal bytes mean that nothing in it may
    // depend on the moment of export, such as a time stamp.
    const CliRun again = run({QStringLiteral("export"), path("fields.xml"), section, QStringLiteral("--format"), QStringLiteral("xlsx")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, readAll(path("fields.xlsx")));
}

void TestCliWorkbook::changedCell_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<SectionRows>("expected");
    const SectionRows rows = spreadsheetRows();
    SectionRows renamed = rows;
    // Element 1 stands in sheet row 3, hence cell B3 in the row below; element 0 is row 2, hence
    // A2.
    renamed[1].name = cp("Новое имя");
    QTest::newRow("a name typed as text") << QStringLiteral("B3") << QStringLiteral("text") << QStringLiteral("Новое имя") << renamed;
    SectionRows recoded = rows;
    recoded[0].dataCode = cp("Number5");
    QTest::newRow("a code from the drop-down") << QStringLiteral("A2") << QStringLiteral("text") << QStringLiteral("Number5") << recoded;
    SectionRows typed = rows;
    typed[0].dataCode = cp("Мой код");
    QTest::newRow("a code outside the catalogue") << QStringLiteral("A2") << QStringLiteral("text") << QStringLiteral("Мой код") << typed;
    SectionRows added = rows;
    // Ten fields and the header fill rows 1 to 11, so A12 starts a new row. The code alone is
    // typed, and the missing name and dictionary cells must be read as empty values.
    added.append(field("Text9", "", ""));
    QTest::newRow("a row added below") << QStringLiteral("A12") << QStringLiteral("text") << QStringLiteral("Text9") << added;
    // An empty cell outside the table adds neither a field nor an error, whereas text or a number
    // out there is refused, as refusedCell_data() shows with D4 and E3.
    QTest::newRow("an empty text cell beyond the columns and rows") << QStringLiteral("F20") << QStringLiteral("blank") << QString() << rows;
}

// A cell changed and saved by openpyxl: import writes what the changed rows give.
void TestCliWorkbook::changedCell()
{
    QFETCH(QString, cell);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(SectionRows, expected);
    QVERIFY(writeAll(path("fields.xml"), exampleWith(Section::MainForm, spreadsheetRows())));
    QCOMPARE(run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("-o"), path("fields.xlsx")}).exitCode, 0);
    // The changed copy gets a name of its own. The result is not looked at: a script that fails
    // leaves its warning, and the import of changed.xlsx then has to show it.
    openpyxl({QStringLiteral("set"), path("fields.xlsx"), path("changed.xlsx"), cell, kind, value});
    const CliRun imported = run({QStringLiteral("import"), path("fields.xml"), QStringLiteral("main"), path("changed.xlsx")});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    // The whole file is compared, so a change outside the section would be noticed as well.
    QCOMPARE(readAll(path("fields.xml")), exampleWith(Section::MainForm, expected));
}

void TestCliWorkbook::refusedCell_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a number") << QStringLiteral("B3") << QStringLiteral("number") << QStringLiteral("7")
                              << QByteArray("cell B3 holds the number 7, not text");
    // A workbook stores a date as a count of days with a date format on top. 1 January 2024 is day
    // 45292, and 31 days more give 45323, the number the message must show.
    QTest::newRow("a date") << QStringLiteral("C5") << QStringLiteral("date") << QStringLiteral("2024-02-01")
                            << QByteArray("cell C5 holds a date (the number 45323 shown as a date), not text");
    QTest::newRow("a formula") << QStringLiteral("A2") << QStringLiteral("formula") << QStringLiteral("=1+1")
                               << QByteArray("cell A2 holds the formula =1+1, not text");
    QTest::newRow("an error") << QStringLiteral("B6") << QStringLiteral("error") << QStringLiteral("#NAME?")
                              << QByteArray("cell B6 holds the error #NAME?, not text");
    QTest::newRow("a truth value") << QStringLiteral("C10") << QStringLiteral("bool") << QStringLiteral("true")
                                   << QByteArray("cell C10 holds the truth value TRUE, not text");
    // A cell beyond the columns is still reported by its kind, as a number; the message about the
    // header's 3 columns belongs to text, as in the next row.
    QTest::newRow("a number beyond the columns") << QStringLiteral("E3") << QStringLiteral("number") << QStringLiteral("1.5")
                                                 << QByteArray("cell E3 holds the number 1.5, not text");
    QTest::newRow("text beyond the columns") << QStringLiteral("D4") << QStringLiteral("text") << QStringLiteral("x")
                                             << QByteArray("cell D4 holds text beyond the header's 3 columns");
    QTest::newRow("another header") << QStringLiteral("A1") << QStringLiteral("text") << QStringLiteral("код")
                                    << QByteArray("row 1 of the first sheet is not the header code, name, dictionary, the columns of section main");
    // Row 4 keeps its name "+100" and its dictionary value "-10%", so it is a field without a code
    // and not an empty row to be passed over.
    QTest::newRow("an emptied code") << QStringLiteral("A4") << QStringLiteral("blank") << QString()
                                     << QByteArray("cell A4 (code): the data code is empty");
    // U+6F22 is the first of the two characters, the one the message must name.
    QTest::newRow("outside code page 1251") << QStringLiteral("B2") << QStringLiteral("text") << QStringLiteral("漢字")
                                            << QByteArray("cell B2 (name): character U+6F22 is not in code page 1251");
}

// A cell that is not text, or a sheet that is not the section's, is refused with the cell's name;
// nothing is written.
void TestCliWorkbook::refusedCell()
{
    QFETCH(QString, cell);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QByteArray, message);
    const QByteArray original = exampleWith(Section::MainForm, spreadsheetRows());
    QVERIFY(writeAll(path("fields.xml"), original));
    QCOMPARE(run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("-o"), path("fields.xlsx")}).exitCode, 0);
    openpyxl({QStringLiteral("set"), path("fields.xlsx"), path("changed.xlsx"), cell, kind, value});
    const CliRun imported = run({QStringLiteral("import"), path("fields.xml"), QStringLiteral("main"), path("changed.xlsx")});
    QCOMPARE(imported.exitCode, 1);
    // The message is compared as a beginning, so orvanta-cli may add more after it; program name,
    // workbook path and reason must match exactly.
    const QByteArray expected = "orvanta-cli: " + path("changed.xlsx").toUtf8() + ": " + message;
    QVERIFY2(imported.err.startsWith(expected), imported.err.constData());
    QCOMPARE(readAll(path("fields.xml")), original);
}

void TestCliWorkbook::damagedWorkbook_data()
{
    QTest::addColumn<QString>("part"); // empty: the workbook cut short; csv: the CSV export
    QTest::addColumn<QString>("text"); // "-": the part left out
    QTest::addColumn<QByteArray>("message");
    // Half a workbook still begins like a zip archive but has lost the directory at its end, so
    // its message differs from that for the CSV, which does not begin like an archive at all.
    QTest::newRow("cut short") << QString() << QString() << QByteArray("not a workbook: not a zip archive that can be read");
    QTest::newRow("a CSV named .xlsx") << QStringLiteral("csv") << QString()
                                       << QByteArray("not a workbook: an .xlsx file is a zip archive, and this is none");
    QTest::newRow("no workbook part") << QStringLiteral("xl/workbook.xml") << QStringLiteral("-")
                                      << QByteArray("the workbook has no part xl/workbook.xml");
    QTest::newRow("a sheet that is not XML") << QStringLiteral("xl/worksheets/sheet1.xml")
                                             << QStringLiteral("<worksheet><sheetData><row>")
                                             << QByteArray("the workbook's part xl/worksheets/sheet1.xml is not well-formed XML");
    // The sheet is left as exported and still points to string 0 for A1, while the table of
    // strings is now empty.
    QTest::newRow("a shared string that is not there") << QStringLiteral("xl/sharedStrings.xml") << QStringLiteral("<sst/>")
                                                       << QByteArray("cell A1 names the shared string 0, which the workbook has not");
    QTest::newRow("rows out of order") << QStringLiteral("xl/worksheets/sheet1.xml")
        << QStringLiteral("<worksheet><sheetData><row r=\"2\"/><row r=\"1\"/></sheetData></worksheet>")
        << QByteArray("the first sheet's row 1 stands out of order");
    // The cell calls itself A2 but lies inside row 1.
    QTest::newRow("a cell out of its row") << QStringLiteral("xl/worksheets/sheet1.xml")
        << QStringLiteral("<worksheet><sheetData><row r=\"1\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>")
        << QByteArray("the first sheet's cell A2 stands out of order");
}

// A damaged workbook is refused with what is wrong in it; nothing is written.
void TestCliWorkbook::damagedWorkbook()
{
    QFETCH(QString, part);
    QFETCH(QString, text);
    QFETCH(QByteArray, message);
    QVERIFY(writeAll(path("fields.xml"), exampleFile()));
    QCOMPARE(run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("-o"), path("fields.xlsx")}).exitCode, 0);
    if (part.isEmpty()) {
        const QByteArray whole = readAll(path("fields.xlsx"));
        // The first half of the bytes keeps the start of the archive and drops its end.
        QVERIFY(writeAll(path("damaged.xlsx"), whole.first(whole.size() / 2)));
    } else if (part == u"csv") {
        // With neither -o nor --format, export writes CSV to the standard output; its bytes are
        // stored under an .xlsx name.
        QVERIFY(writeAll(path("damaged.xlsx"), run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main")}).out));
    } else {
        // The script copies the workbook with one part replaced by the text, or left out when the
        // text is "-".
        openpyxl({QStringLiteral("part"), path("fields.xlsx"), path("damaged.xlsx"), part, text});
    }
    const CliRun imported = run({QStringLiteral("import"), path("fields.xml"), QStringLiteral("main"), path("damaged.xlsx")});
    QCOMPARE(imported.exitCode, 1);
    const QByteArray expected = "orvanta-cli: " + path("damaged.xlsx").toUtf8() + ": " + message;
    QVERIFY2(imported.err.startsWith(expected), imported.err.constData());
    QCOMPARE(readAll(path("fields.xml")), exampleFile());
}

// A value longer than a cell holds (a hand-edited file) is refused by a workbook, naming the
// field, and nothing is written; CSV carries it, and import takes it back.
void TestCliWorkbook::longValue()
{
    const QByteArray name(40000, 'n');
    // The long name is in the second field, so the message has to count to "field 2", starting
    // from 1. It is plain ASCII, which makes its 40000 bytes 40000 characters, above the limit of
    // 32767.
    const QByteArray original = exampleWith(Section::MainForm, {field("Text1", "короткое", "Да"), field("Text2", name.constData(), "Нет")});
    QVERIFY(writeAll(path("fields.xml"), original));
    const CliRun refused = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("-o"), path("long.xlsx")});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err, "orvanta-cli: nothing written to " + path("long.xlsx").toUtf8() + ": field 2 of section main of "
                 + path("fields.xml").toUtf8() + " (Text2): its name holds 40000 characters, more than the 32767 a workbook's "
                 "cell holds; export it as CSV, which holds any length\n");
    QVERIFY(!QFileInfo::exists(path("long.xlsx")));
    // The one file left is fields.xml. Hidden files are counted too, so a temporary file left
    // behind under a dotted name would fail the test.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// --format xlsx to the standard output, and the CSV options refused for a workbook.
void TestCliWorkbook::exportOptions()
{
    QVERIFY(writeAll(path("fields.xml"), exampleFile()));
    const CliRun toStdout = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("--format=xlsx")});
    QCOMPARE(toStdout.exitCode, 0);
    // These four bytes open the first entry of a zip archive.
    QVERIFY(toStdout.out.startsWith("PK\x03\x04"));
    // No --format here: the ending of the name picks the workbook, and capitals must do as well.
    // The bytes must equal those sent to the standard output.
    const CliRun named = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("-o"), path("F.XLSX")});
    QCOMPARE(named.exitCode, 0);
    QCOMPARE(readAll(path("F.XLSX")), toStdout.out);
    // --format csv wins over the name.
    const CliRun csv = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("--format=csv"),
                            QStringLiteral("-o"), path("csv.xlsx")});
    QCOMPARE(csv.exitCode, 0);
    // The literal is split after the byte order mark because the "c" of "code" is a hexadecimal
    // digit and would otherwise be read as part of the escape \xBF.
    QVERIFY(readAll(path("csv.xlsx")).startsWith("\xEF\xBB\xBF" "code,name,dictionary\r\n"));
    const CliRun delimiter = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("--delimiter=;"),
                                  QStringLiteral("-o"), path("d.xlsx")});
    // A wrong command line ends with exit code 2, while a file or value that is refused ends with
    // 1, as in the tests above. The workbook is chosen here by the name d.xlsx alone.
    QCOMPARE(delimiter.exitCode, 2);
    QVERIFY2(delimiter.err.startsWith("orvanta-cli: --delimiter is for CSV"), delimiter.err.constData());
    const CliRun unknown = run({QStringLiteral("export"), path("fields.xml"), QStringLiteral("main"), QStringLiteral("--format=ods")});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.startsWith("orvanta-cli: unknown format 'ods': csv or xlsx"), unknown.err.constData());
}

// The guiless main sets up a QCoreApplication, so the tests need no display. The .moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliWorkbook)
#include "tst_cliworkbook.moc"
