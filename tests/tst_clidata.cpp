// orvanta-cli's data for other programs: list as JSON and CSV, export and import of CSV with
// what spreadsheets put in cells, and diff between two files.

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

DictFieldRow field(const char *code, const char *name, const char *dictionary = "")
{
    DictFieldRow row;
    row.dataCode = cp(code);
    row.name = cp(name);
    row.dictionary = cp(dictionary);
    return row;
}

// The example with `section` holding `rows`, as a save writes it.
QByteArray exampleWith(Section section, const SectionRows &rows)
{
    return buildConfiguration(section, rows, ConfigurationFile::fromBytes(exampleFile()));
}

// Values with what CSV and JSON must carry: quotes, commas, line breaks, a backslash, a TAB,
// Cyrillic and an empty name.
SectionRows awkwardRows()
{
    return {field("Text1", "Сказал \"да\", и всё", "Да"), field("Text2", "две\r\nстроки\nи ещё", "Нет"),
            field("Number1", "", "a,b"), field("Date1", "back\\slash\ttab\x7F", "***")};
}

} // namespace

Q_DECLARE_METATYPE(orvanta::SectionRows)

class TestCliData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listJson_data();
    void listJson();
    void exportImport();
    void importCsv_data();
    void importCsv();
    void importRefusals_data();
    void importRefusals();
    void diff_data();
    void diff();
    void diffJson();

private:
    CliRun run(const QStringList &arguments) const { return runCli(m_dir->path(), arguments); }
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliData::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestCliData::listJson_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<SectionRows>("rows");
    QTest::newRow("main, awkward values") << QStringLiteral("main") << awkwardRows();
    QTest::newRow("journal") << QStringLiteral("journal") << SectionRows{field("Text1", "Фамилия"), field("Date2", "Дата & время")};
    QTest::newRow("an empty section") << QStringLiteral("additional") << SectionRows{};
}

// Read back with QJsonDocument: every value as it stands, the dictionary only for main.
void TestCliData::listJson()
{
    QFETCH(QString, section);
    QFETCH(SectionRows, rows);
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
    QCOMPARE(array.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        QCOMPARE(object.value(QStringLiteral("code")).toString(), fromCp1251(rows.at(i).dataCode));
        QCOMPARE(object.value(QStringLiteral("name")).toString(), fromCp1251(rows.at(i).name));
        QCOMPARE(object.contains(QStringLiteral("dictionary")), s == Section::MainForm);
        QCOMPARE(object.keys().size(), s == Section::MainForm ? 3 : 2);
        if (s == Section::MainForm)
            QCOMPARE(object.value(QStringLiteral("dictionary")).toString(), fromCp1251(rows.at(i).dictionary));
    }
}

// Export writes RFC 4180 with a byte-order mark; import of it gives the file back byte for byte.
void TestCliData::exportImport()
{
    const QByteArray original = exampleWith(Section::MainForm, awkwardRows());
    QVERIFY(writeAll(path("fields.xml"), original));
    const QByteArray csv = "\xEF\xBB\xBF" "code,name,dictionary\r\n"
                           "Text1,\"Сказал \"\"да\"\", и всё\",Да\r\n"
                           "Text2,\"две\r\nстроки\nи ещё\",Нет\r\n"
                           "Number1,,\"a,b\"\r\n"
                           "Date1,back\\slash\ttab\x7F,***\r\n";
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
    const CliRun dry = run({QStringLiteral("import"), path("other.xml"), QStringLiteral("main"), path("main.csv"),
                            QStringLiteral("--dry-run")});
    QCOMPARE(dry.exitCode, 0);
    QCOMPARE(dry.out, QByteArray("main: changed 1: Number3\tСумма\tНет\n"
                                 "main: into 1: Text1\tСказал \"да\", и всё\tДа\n"
                                 "main: changed 2: Text4\t***\tДа\n"
                                 "main: into 2: Text2\tдве\\r\\nстроки\\nи ещё\tНет\n"
                                 "main: added 3: Number1\t\ta,b\n"
                                 "main: added 4: Date1\tback\\\\slash\\ttab\x7F\t***\n"));
    QCOMPARE(readAll(path("other.xml")), exampleFile());
    const CliRun imported = run({QStringLiteral("import"), path("other.xml"), QStringLiteral("main"), path("main.csv")});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.err, QByteArray());
    QCOMPARE(readAll(path("other.xml")), original);
    // And from stdin into a new file.
    QVERIFY(writeAll(path("journal.csv"), run({QStringLiteral("export"), QStringLiteral(ORVANTA_TEST_DATA "/example.xml"),
                                                QStringLiteral("journal")}).out));
    const CliRun fresh = run({QStringLiteral("import"), path("new.xml"), QStringLiteral("journal"), path("journal.csv")});
    QCOMPARE(fresh.exitCode, 0);
    QCOMPARE(run({QStringLiteral("list"), path("new.xml"), QStringLiteral("journal")}).out,
             QByteArray("Text1\tФамилия\nDate2\tДата & время\n"));
}

void TestCliData::importCsv_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("listed");
    QTest::newRow("LF line ends, no mark, no last line end") << QStringLiteral("additional")
        << QByteArray("code,name\nText1,Имя\nNumber2,\"a\nb\"") << QByteArray("Text1\tИмя\nNumber2\ta\\nb\n");
    QTest::newRow("blank lines are none") << QStringLiteral("journal") << QByteArray("code,name\r\n\r\nText1,x\r\n\r\n")
                                          << QByteArray("Text1\tx\n");
    QTest::newRow("the header alone empties the section") << QStringLiteral("main") << QByteArray("code,name,dictionary\r\n")
                                                          << QByteArray();
    QTest::newRow("a quoted empty cell") << QStringLiteral("main") << QByteArray("code,name,dictionary\r\nT,\"\",Да\r\n")
                                         << QByteArray("T\t\tДа\n");
}

void TestCliData::importCsv()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, listed);
    QVERIFY(writeAll(path("fields.xml"), exampleFile()));
    QVERIFY(writeAll(path("in.csv"), csv));
    const CliRun r = run({QStringLiteral("import"), path("fields.xml"), section, path("in.csv")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(run({QStringLiteral("list"), path("fields.xml"), section}).out, listed);
}

void TestCliData::importRefusals_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("message"); // after "orvanta-cli: CSV: "
    const QString main = QStringLiteral("main");
    QTest::newRow("outside code page 1251") << main << QByteArray("code,name,dictionary\r\nT,a,Да\r\nT,\"漢\nx\",Да\r\n")
        << QByteArray("row 3, column 2 (name): character U+6F22 is not in code page 1251");
    QTest::newRow("beyond the BMP") << QStringLiteral("journal") << QByteArray("code,name\r\nT\xF0\x9F\x98\x80,a\r\n")
        << QByteArray("row 2, column 1 (code): character U+1F600 is not in code page 1251");
    QTest::newRow("overlong") << QStringLiteral("additional") << "code,name\r\nT," + QByteArray(32768, 'n') + "\r\n"
        << QByteArray("row 2, column 2 (name): 32768 characters, more than the 32767 the field picker takes");
    QTest::newRow("no data code") << main << QByteArray("code,name,dictionary\r\n,a,Да\r\n")
        << QByteArray("row 2, column 1 (code): the data code is empty");
    QTest::newRow("not UTF-8") << main << QByteArray("code,name,dictionary\r\nT,\xCF\xF0\xE8,Да\r\n")
        << QByteArray("row 2, column 2 (name): not UTF-8");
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
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestCliData::diff_data()
{
    QTest::addColumn<SectionRows>("a");
    QTest::addColumn<SectionRows>("b");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("printed");
    const SectionRows three{field("Text1", "a", "Да"), field("Text2", "b", "Нет"), field("Text3", "c", "Да")};
    QTest::newRow("equal") << three << three << 0 << QByteArray();
    QTest::newRow("an insertion") << three
        << SectionRows{field("Text1", "a", "Да"), field("Date1", "new", "Нет"), field("Text2", "b", "Нет"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: added 2: Date1\tnew\tНет\n");
    QTest::newRow("insertions at both ends") << three
        << SectionRows{field("X", "x", "Да"), field("Text1", "a", "Да"), field("Text2", "b", "Нет"), field("Text3", "c", "Да"),
                       field("Y", "y", "Да")}
        << 1 << QByteArray("main: added 1: X\tx\tДа\nmain: added 5: Y\ty\tДа\n");
    QTest::newRow("a deletion") << three << SectionRows{field("Text1", "a", "Да"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: removed 2: Text2\tb\tНет\n");
    QTest::newRow("a change of name") << three
        << SectionRows{field("Text1", "a", "Да"), field("Text2", "Итог", "Нет"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: changed 2: Text2\tb\tНет\nmain: into 2: Text2\tИтог\tНет\n");
    QTest::newRow("a change of code") << three
        << SectionRows{field("Text1", "a", "Да"), field("Number9", "b", "Нет"), field("Text3", "c", "Да")}
        << 1 << QByteArray("main: changed 2: Text2\tb\tНет\nmain: into 2: Number9\tb\tНет\n");
    QTest::newRow("a change beside a deletion: the code pairs them") << three
        << SectionRows{field("Text1", "a", "Да"), field("Text3", "c!", "Да")}
        << 1 << QByteArray("main: removed 2: Text2\tb\tНет\nmain: changed 3: Text3\tc\tДа\nmain: into 2: Text3\tc!\tДа\n");
    QTest::newRow("a move") << SectionRows{field("A", "1", "Да"), field("B", "2", "Да"), field("C", "3", "Да"), field("D", "4", "Да")}
        << SectionRows{field("B", "2", "Да"), field("C", "3", "Да"), field("D", "4", "Да"), field("A", "1", "Да")}
        << 1 << QByteArray("main: moved 1 -> 4: A\t1\tДа\n");
    QTest::newRow("duplicated codes, an insertion") << SectionRows{field("T", "a", "Да"), field("T", "b", "Да")}
        << SectionRows{field("T", "a", "Да"), field("T", "B", "Да"), field("T", "b", "Да")}
        << 1 << QByteArray("main: added 2: T\tB\tДа\n");
    QTest::newRow("duplicated codes, a deletion") << SectionRows{field("T", "a", "Да"), field("T", "b", "Да"), field("T", "c", "Да")}
        << SectionRows{field("T", "a", "Да"), field("T", "c", "Да")}
        << 1 << QByteArray("main: removed 2: T\tb\tДа\n");
    QTest::newRow("duplicated codes, a change") << SectionRows{field("T", "a", "Да"), field("T", "b", "Да"), field("T", "c", "Да")}
        << SectionRows{field("T", "a", "Да"), field("T", "x", "Да"), field("T", "c", "Да")}
        << 1 << QByteArray("main: changed 2: T\tb\tДа\nmain: into 2: T\tx\tДа\n");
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
    QCOMPARE(journal.exitCode, 0);
    QCOMPARE(journal.out, QByteArray());
}

void TestCliData::diffJson()
{
    QVERIFY(writeAll(path("a.xml"), exampleFile()));
    QVERIFY(writeAll(path("b.xml"), exampleWith(Section::Journal, {field("Date2", "Дата & время"), field("Text1", "Имя"),
                                                                   field("Text5", "x")})));
    const CliRun r = run({QStringLiteral("diff"), path("a.xml"), path("b.xml"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 1);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(json.keys(), (QStringList{QStringLiteral("additional"), QStringLiteral("journal"), QStringLiteral("main")}));
    for (const char *same : {"main", "additional"}) {
        const QJsonObject section = json.value(QLatin1String(same)).toObject();
        for (const char *kind : {"added", "removed", "changed", "moved"})
            QVERIFY(section.value(QLatin1String(kind)).toArray().isEmpty());
    }
    const QJsonObject journal = json.value(QStringLiteral("journal")).toObject();
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "added": [{"row": 3, "field": {"code": "Text5", "name": "x"}}],
        "removed": [],
        "changed": [{"from": 1, "to": 2, "old": {"code": "Text1", "name": "Фамилия"}, "new": {"code": "Text1", "name": "Имя"}}],
        "moved": []
    })").object();
    QCOMPARE(journal, expected);
}

QTEST_GUILESS_MAIN(TestCliData)
#include "tst_clidata.moc"
