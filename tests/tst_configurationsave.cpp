/*
 * Checks that saving one section of a configuration writes that section from the rows given and
 * carries the other two over from the source file. The tests of content compare the bytes of
 * buildConfiguration() with texts spelled out here, while the tests of files and locks go through
 * saveConfiguration() or a SaveSession in a temporary folder of their own. Qt Test calls the slots
 * one after another, each with the rows of its _data function, and the class has no fields, so no
 * test leans on another. Two tests touch the process around them: one changes the current folder
 * for a while, and one starts this program again as a second process that holds a lock.
 */
#include "configurationcheck.h"
#include "configurationlock.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "private/saveconfiguration.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

// Both types travel through QTest::addColumn() and QFETCH, which store values as QVariant and so
// need them known to the meta-type system.
Q_DECLARE_METATYPE(orvanta::Section)
Q_DECLARE_METATYPE(orvanta::SectionRows)

class TestConfigurationSave : public QObject
{
    Q_OBJECT

private slots:
    void exampleSavedUnchanged_data();
    void exampleSavedUnchanged();
    void emptyConfiguration_data();
    void emptyConfiguration();
    void saves_data();
    void saves();
    void roundTrip_data();
    void roundTrip();
    void writesThroughTheCurrentFolder();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void fieldsBehindAnEndAreCarried_data();
    void fieldsBehindAnEndAreCarried();
    void malformedSourceSavesNothing();
    void saveHoldsTheLock();
    void secondWriterWaitsThenFails();
    void lockOfAGoneProcessIsTakenOver();
    void holdLockUntilKilled();
    void changedSourceStopsTheSave();
    void findingsNameTheSavesThatLose_data();
    void findingsNameTheSavesThatLose();
    void largeTextWrittenInPieces_data();
    void largeTextWrittenInPieces();
};

// A section's lines, its values P1, P2, ... in the order given; an empty list gives "<NAME/>".
static QByteArray sectionLines(const char *element, const QList<QByteArray> &values, const QList<int> &order = {})
{
    // An order given along with no values is ignored, since there is nothing to number.
    if (values.isEmpty())
        return QByteArray("<") + element + "/>\r\n";
    QByteArray text = QByteArray("<") + element + ">\r\n";
    for (qsizetype i = 0; i < values.size(); ++i) {
        // An order holds indexes from zero into the values, and the element's number comes from
        // the index, not from the position. With order {0, 2, 1} the lines are P1, P3, P2, each
        // still with its own value, so only the sequence in the file is disturbed.
        const int at = order.isEmpty() ? int(i) : order.at(i);
        const QByteArray name = 'P' + QByteArray::number(at + 1);
        // An empty value takes the short form "<P3/>", the form the expected texts of a save have
        // too. With "<P3></P3>" the comparisons byte for byte would fail.
        text += values.at(at).isEmpty() ? "<" + name + "/>\r\n"
                                         : "<" + name + ">" + values.at(at) + "</" + name + ">\r\n";
    }
    return text + "</" + element + ">\r\n";
}

static FieldRow row(const char *code, const char *name, const char *dictionary = "")
{
    FieldRow r;
    r.dataCode = cp(code);
    r.name = cp(name);
    r.dictionary = cp(dictionary);
    return r;
}

// roundTrip and fieldsBehindAnEndAreCarried call this function for their own data, so a row added
// or renamed here changes three tests.
void TestConfigurationSave::exampleSavedUnchanged_data()
{
    QTest::addColumn<Section>("section");
    QTest::newRow("main form") << Section::MainForm;
    QTest::newRow("journal") << Section::Journal;
    QTest::newRow("additional") << Section::Additional;
}

void TestConfigurationSave::exampleSavedUnchanged()
{
    QFETCH(Section, section);
    const QByteArray example = exampleFile();
    // Pins the fixture's size, so that an example file altered on disk, for instance by converted
    // line ends, fails here and not in a less telling comparison below.
    QCOMPARE(example.size(), 340);
    const ConfigurationFile source = ConfigurationFile::fromBytes(example);
    // The section under test goes in as rows and the other two are carried from the source, so
    // over the three data rows each section takes both ways and must come out the same by either.
    QCOMPARE(buildConfiguration(section, source.listedFields(section), source), example);
}

void TestConfigurationSave::emptyConfiguration_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("journal") << Section::Journal << QByteArray("<P1>1</P1>");
    QTest::newRow("additional") << Section::Additional << QByteArray("<P1>1</P1>");
    // Every save writes "1" where the file holds no marker, so that every save writes the file back.
    QTest::newRow("main form") << Section::MainForm << QByteArray("<P1>1</P1>");
}

// A source that cannot be read carries nothing over.
void TestConfigurationSave::emptyConfiguration()
{
    QFETCH(Section, section);
    QFETCH(QByteArray, marker);
    const QByteArray expected = crlf({kDeclaration, "<ZIRErire>VudaDov<POS1>", marker.constData(), "</POS1>",
                                      "<POS2/>", "<POS3/>", "</ZIRErire>"});
    QCOMPARE(buildConfiguration(section, {}, ConfigurationFile::load(QStringLiteral("/nonexistent/x.xml"))), expected);
    // Ties the text spelled out above to the data file, so that neither can be changed without the
    // other.
    QCOMPARE(expected, readAll(QStringLiteral(ORVANTA_TEST_DATA "/empty.xml")));
}

void TestConfigurationSave::saves_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<Section>("section");
    QTest::addColumn<SectionRows>("rows");
    QTest::addColumn<QByteArray>("expected");

    // Ends without a line break because the first section's tag follows the root's text on the
    // same line.
    const QByteArray head = crlf({kDeclaration}) + "<ZIRErire>VudaDov";
    // A Main form field takes three values. Row A fills P1 to P3, the row without a code is
    // dropped whole, and B goes on at P4, so no gap appears in the numbers.
    QTest::newRow("own rows without a code take no number")
        << QByteArray() << Section::MainForm
        << SectionRows{row("A", "a", "Да"), row("", "x", "y"), row("B", "b", "Нет")}
        << head + crlf({"<POS1>", "<P1>1</P1>", "</POS1>", "<POS2>", "<P1>A</P1>", "<P2>a</P2>", "<P3>Да</P3>",
                        "<P4>B</P4>", "<P5>b</P5>", "<P6>Нет</P6>", "</POS2>", "<POS3/>", "</ZIRErire>"});
    // An empty last value ends the section on reading: before another row it would hide that row.
    QTest::newRow("empty last value before another row gets the mark")
        << QByteArray() << Section::Journal << SectionRows{row("A", ""), row("B", "b"), row("C", "")}
        << head + crlf({"<POS1>", "<P1>1</P1>", "<P2>A</P2>", "<P3>***</P3>", "<P4>B</P4>", "<P5>b</P5>",
                        "<P6>C</P6>", "<P7/>", "</POS1>", "<POS2/>", "<POS3/>", "</ZIRErire>"});
    // Only the ampersand and the angle brackets are escaped; quotes, line ends and tabs go out as
    // they are. The field has two values here, as the Additional section keeps no dictionary.
    QTest::newRow("escapes") << QByteArray() << Section::Additional
                             << SectionRows{row("T&1", "a<b>\"'\r\n\t")}
                             << head + crlf({"<POS1>", "<P1>1</P1>", "</POS1>", "<POS2/>", "<POS3>",
                                             "<P1>T&amp;1</P1>", "<P2>a&lt;b&gt;\"'\r\n\t</P2>", "</POS3>", "</ZIRErire>"});
    QTest::newRow("empty section carried stays empty")
        << crlf({kDeclaration, "<ZIRErire>VudaDov<POS1>", "<P1>1</P1>", "</POS1>", "<POS2/>", "<POS3/>", "</ZIRErire>"})
        << Section::Journal << SectionRows{row("Text1", "n")}
        << head + crlf({"<POS1>", "<P1>1</P1>", "<P2>Text1</P2>", "<P3>n</P3>", "</POS1>", "<POS2/>", "<POS3/>", "</ZIRErire>"});

    // Twelve Journal fields, one of them with a code equal to its name, through a Main form save.
    QByteArray journal = "<POS1>\r\n<P1>7</P1>\r\n";
    // P1 is the marker, so field f takes the numbers 2f and 2f + 1: field 1 is P2 and P3, field 5
    // is P10 and P11, both "Text5", and field 12 ends at P25.
    QList<QByteArray> journalLines;
    for (int f = 1; f <= 12; ++f) {
        const QByteArray code = "Text" + QByteArray::number(f);
        const QByteArray name = f == 5 ? code : "Name" + QByteArray::number(f);
        journalLines << "<P" + QByteArray::number(2 * f) + ">" + code + "</P" + QByteArray::number(2 * f) + ">"
                     << "<P" + QByteArray::number(2 * f + 1) + ">" + name + "</P" + QByteArray::number(2 * f + 1) + ">";
    }
    journal += journalLines.join("\r\n") + "\r\n</POS1>\r\n";
    QTest::newRow("twelve journal fields through the main form")
        << head + journal + crlf({"<POS2/>", "<POS3>", "<P1>N</P1>", "<P2>n</P2>", "</POS3>", "</ZIRErire>"})
        << Section::MainForm << SectionRows{row("M", "m", "Да")}
        << head + journal + crlf({"<POS2>", "<P1>M</P1>", "<P2>m</P2>", "<P3>Да</P3>", "</POS2>",
                                  "<POS3>", "<P1>N</P1>", "<P2>n</P2>", "</POS3>", "</ZIRErire>"});

    // A carried field ending in an empty value goes back exactly as read, empty value included,
    // and so do the fields behind it.
    const QByteArray emptyLastValue = head + crlf({"<POS1>", "<P1>1</P1>", "<P2>J</P2>", "<P3/>", "<P4>K</P4>", "<P5>k</P5>", "</POS1>",
                        "<POS2>", "<P1/>", "<P2>x</P2>", "<P3>y</P3>", "<P4>B</P4>", "<P5>b</P5>", "<P6/>", "</POS2>",
                        "<POS3/>", "</ZIRErire>"});
    // Own rows are treated otherwise: there the empty name of J would become "***", and the Main
    // form field with the empty code would be dropped. Carried fields must get neither treatment.
    QTest::newRow("carried field with an empty last value")
        << emptyLastValue << Section::Additional << SectionRows{} << emptyLastValue;
    // Carried sections whose values stand in order are written as they are met; any other order
    // is read into rows first, also when part of the section was already written.
    const QByteArray ownJournal = head + crlf({"<POS1>", "<P1>1</P1>", "</POS1>"});
    // P4 comes before P3, and P3 comes twice. The values are sorted by number, and of the two P3
    // the first one met, "B", is kept and "again" is dropped.
    QTest::newRow("carried values out of order after some in order")
        << ownJournal + crlf({"<POS2/>", "<POS3>", "<P1>A</P1>", "<P2>a</P2>", "<P4>b</P4>", "<P3>B</P3>",
                              "<P3>again</P3>", "</POS3>", "</ZIRErire>"})
        << Section::Journal << SectionRows{}
        << ownJournal + crlf({"<POS2/>", "<POS3>", "<P1>A</P1>", "<P2>a</P2>", "<P3>B</P3>", "<P4>b</P4>",
                              "</POS3>", "</ZIRErire>"});
    // Four values are one field of three and the start of another, so P5 and P6 are added empty to
    // bring the count to six. The X element is not a numbered value and disappears.
    QTest::newRow("carried last field made whole, other elements left out")
        << ownJournal + crlf({"<POS2>", "<P1>A</P1>", "<X>x</X>", "<P2>a</P2>", "<P3>Да</P3>", "<P4>B</P4>",
                              "</POS2>", "<POS3/>", "</ZIRErire>"})
        << Section::Journal << SectionRows{}
        << ownJournal + crlf({"<POS2>", "<P1>A</P1>", "<P2>a</P2>", "<P3>Да</P3>", "<P4>B</P4>", "<P5/>",
                              "<P6/>", "</POS2>", "<POS3/>", "</ZIRErire>"});
    // The named entities are decoded and "&#65;" is not: it stays plain text, so its ampersand is
    // escaped on writing. The CDATA section comes back as ordinary escaped text.
    QTest::newRow("carried values decoded and escaped again")
        << ownJournal + crlf({"<POS2/>", "<POS3>", "<P1>&apos;&#65;&gt;</P1>", "<P2><![CDATA[<x>]]></P2>",
                              "</POS3>", "</ZIRErire>"})
        << Section::Journal << SectionRows{}
        << ownJournal + crlf({"<POS2/>", "<POS3>", "<P1>'&amp;#65;&gt;</P1>", "<P2>&lt;x&gt;</P2>",
                              "</POS3>", "</ZIRErire>"});
    // The marker stays even when the Journal itself is saved with no rows, so it belongs to the
    // file and not to the rows.
    QTest::newRow("a marker the file holds is kept")
        << head + crlf({"<POS1>", "<P1>7</P1>", "</POS1>", "<POS2/>", "<POS3/>", "</ZIRErire>"})
        << Section::Journal << SectionRows{}
        << head + crlf({"<POS1>", "<P1>7</P1>", "</POS1>", "<POS2/>", "<POS3/>", "</ZIRErire>"});
    QTest::newRow("an empty marker becomes 1")
        << head + crlf({"<POS1>", "<P1/>", "</POS1>", "<POS2/>", "<POS3/>", "</ZIRErire>"})
        << Section::Additional << SectionRows{}
        << head + crlf({"<POS1>", "<P1>1</P1>", "</POS1>", "<POS2/>", "<POS3/>", "</ZIRErire>"});
}

void TestConfigurationSave::saves()
{
    QFETCH(QByteArray, source);
    QFETCH(Section, section);
    QFETCH(SectionRows, rows);
    QFETCH(QByteArray, expected);
    // A null source stands for a file that cannot be read. The test is isNull() and not isEmpty(),
    // so an empty but non-null array would be parsed as bytes instead.
    const ConfigurationFile file = source.isNull() ? ConfigurationFile::load(QStringLiteral("/nonexistent/x.xml"))
                                                   : ConfigurationFile::fromBytes(source);
    QCOMPARE(buildConfiguration(section, rows, file), expected);
}

void TestConfigurationSave::roundTrip_data()
{
    exampleSavedUnchanged_data();
}

// Whatever a save writes reads back as the same fields in every section.
void TestConfigurationSave::roundTrip()
{
    QFETCH(Section, section);
    // Holds values that are easily lost on the way: a Journal field with an empty code, escaped
    // characters, a code of a single space and a CDATA section. The comparison is by fields,
    // because the CDATA form itself does not survive a save.
    const ConfigurationFile source = ConfigurationFile::fromBytes(crlf({kDeclaration,
        "<ZIRErire>VudaDov<POS1>", "<P1>1</P1>", "<P2/>", "<P3>x</P3>", "<P4>K</P4>", "<P5>&amp;&lt;</P5>", "</POS1>",
        "<POS2>", "<P1> </P1>", "<P2>b</P2>", "<P3><![CDATA[<c>]]></P3>", "</POS2>",
        "<POS3>", "<P1>Z</P1>", "<P2>z</P2>", "</POS3>", "</ZIRErire>"}));
    const SectionRows own{row("New", "n<", "Да")};
    const ConfigurationFile saved = ConfigurationFile::fromBytes(buildConfiguration(section, own, source));
    for (const SectionFormat &format : kSectionFormats) {
        SectionRows expected = source.section(format.section).fields;
        if (format.section == section) {
            expected = own;
            // Sections with two values a field have no place for the dictionary, so the "Да" of
            // the own row is not written there and reads back empty.
            if (format.valuesPerField < 3)
                expected[0].dictionary.clear();
        }
        QCOMPARE(saved.section(format.section).fields, expected);
    }
}

void TestConfigurationSave::writesThroughTheCurrentFolder()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("fields.xml"));
    QVERIFY(writeAll(source, exampleFile()));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const ConfigurationFile file = ConfigurationFile::load(source);
    // No target is given, so the save goes to Config.xml in the current folder, while the source
    // is named by its full path and must stay as it was.
    const SaveResult result = saveConfiguration(Section::Journal, file.listedFields(Section::Journal), source);
    // The old folder is restored before the first check on the result, because a failing QVERIFY
    // returns at once and would leave later tests in a temporary folder that is about to be
    // deleted.
    QDir::setCurrent(previous);
    QVERIFY2(result.saved, qPrintable(result.errorString));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("Config.xml"))), exampleFile());
    QCOMPARE(readAll(source), exampleFile());
}

void TestConfigurationSave::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("step"); // -1: Config.xml is a folder, so nothing can replace it
    QTest::newRow("create") << int(SaveStep::Create);
    QTest::newRow("write") << int(SaveStep::Write);
    QTest::newRow("flush") << int(SaveStep::Flush);
    QTest::newRow("commit") << int(SaveStep::Commit);
    QTest::newRow("rename refused") << -1;
}

void TestConfigurationSave::failedWriteKeepsOldFile()
{
    QFETCH(int, step);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Config.xml"));
    const QByteArray old = "old bytes\r\n";
    // A folder under the target's name lets the steps before the rename succeed, so the refusal
    // comes from the file system and not from the fault callback.
    if (step < 0) {
        QVERIFY(QDir().mkdir(target));
    } else {
        QVERIFY(writeAll(target, old));
    }
    const ConfigurationFile source = ConfigurationFile::fromBytes(exampleFile());
    SaveResult result;
    {
        // The callback is asked at each step, and returning true makes that step fail. The session
        // lives in a block of its own so that it is destroyed, with whatever it still holds,
        // before the folder is listed below; the result is copied out first.
        SaveSession session(target, SaveOptions{[step](SaveStep s) { return int(s) == step; }});
        if (session.lock()) {
            session.use(QString(), source, QByteArray());
            session.commit(Section::MainForm, source.listedFields(Section::MainForm));
        }
        result = session.result();
    }
    QVERIFY(!result.saved);
    QVERIFY(!result.errorString.isEmpty());
    if (step >= 0)
        QCOMPARE(readAll(target), old);
    // Hidden entries are listed too, so a temporary file or a lock file left behind by the failed
    // save would show up as an extra name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Config.xml")});
}

void TestConfigurationSave::fieldsBehindAnEndAreCarried_data()
{
    exampleSavedUnchanged_data();
}

// A Journal of "c1" with an empty name, then c2/n2: Brisvane reads only c1, yet the file holds
// c2 too. Every other save writes the file back as it was; only the Journal's own save, which
// writes what its editor lists, drops c2.
void TestConfigurationSave::fieldsBehindAnEndAreCarried()
{
    QFETCH(Section, section);
    // Only the Journal lines vary. In POS2, P1 to P3 are the field M, P4 to P6 a field of empty
    // values that ends the section, and P7 to P9 the field N behind that end. In POS3 the empty
    // name of A ends the section before B.
    const auto file = [](std::initializer_list<const char *> journal) {
        QByteArray out = crlf({kDeclaration, "<ZIRErire>VudaDov<POS1>"}) + crlf(journal);
        return out + crlf({"</POS1>", "<POS2>", "<P1>M</P1>", "<P2/>", "<P3/>", "<P4/>", "<P5/>", "<P6/>",
                           "<P7>N</P7>", "<P8>n</P8>", "<P9>Да</P9>", "</POS2>",
                           "<POS3>", "<P1>A</P1>", "<P2/>", "<P3>B</P3>", "<P4>b</P4>", "</POS3>", "</ZIRErire>"});
    };
    const QByteArray gap = file({"<P1>1</P1>", "<P2>c1</P2>", "<P3/>", "<P4>c2</P4>", "<P5>n2</P5>"});
    const ConfigurationFile source = ConfigurationFile::fromBytes(gap);
    const QByteArray saved = buildConfiguration(section, source.listedFields(section), source);
    if (section == Section::Journal) {
        // As c1 is now the last field, its empty name is written as "<P3/>" and not as "***",
        // which is used only in front of another row.
        QCOMPARE(saved, file({"<P1>1</P1>", "<P2>c1</P2>", "<P3/>"}));
        return;
    }
    // The Main form and Additional sections hold fields behind their own ends too, behind a field
    // of empty values only and behind an empty last value: their own saves drop those.
    const SectionFormat &format = sectionFormat(section);
    const ConfigurationFile back = ConfigurationFile::fromBytes(saved);
    QCOMPARE(back.section(Section::Journal).fields, source.section(Section::Journal).fields);
    for (const SectionFormat &other : kSectionFormats) {
        if (other.section != section && other.section != Section::Journal)
            QCOMPARE(back.section(other.section).fields, source.section(other.section).fields);
    }
    // The section's own save keeps the fields up to the end and no more, so nothing is left behind
    // an end in the file it writes.
    QCOMPARE(back.section(section).fields, source.listedFields(section));
    QCOMPARE(back.section(section).behindEnd, 0);
    // Makes sure the source did have something to drop in this section; without it the checks
    // above could pass on a source without a gap.
    QVERIFY(source.section(format.section).behindEnd > 0);
}

void TestConfigurationSave::malformedSourceSavesNothing()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("fields.xml"));
    const QString target = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(source, crlf({kDeclaration, "<ZIRErire>VudaDov<POS1>", "<P1>1</P1", "</POS1>", "</ZIRErire>"})));
    QVERIFY(writeAll(target, exampleFile()));
    const SaveResult result = saveConfiguration(Section::MainForm, SectionRows{row("T", "t", "Да")}, source, target);
    QVERIFY(!result.saved);
    QVERIFY(result.sourceMalformed);
    QCOMPARE(result.sourceErrorPlace.line, 3);
    QCOMPARE(result.sourceErrorPlace.column, 6);
    QCOMPARE(result.sourceErrorStatus, XmlParseStatus::BadEndTag);
    QCOMPARE(result.sourceErrorReason, QByteArray("Error parsing end element tag"));
    // The caller tells the path and the place; the reason is the parser's.
    QCOMPARE(result.errorString, QStringLiteral("Error parsing end element tag"));
    QCOMPARE(readAll(target), exampleFile());
    // The refused save must leave neither a lock file nor a temporary file beside the two files
    // written above.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("Config.xml"), QStringLiteral("fields.xml")}));
}

// Texts of several megabytes leave the save in many pieces; each must come out whole and in order,
// also where a value is larger than a piece or a carried section turns out of order late.
void TestConfigurationSave::largeTextWrittenInPieces_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<Section>("section");
    QTest::addColumn<SectionRows>("rows");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = crlf({kDeclaration}) + "<ZIRErire>VudaDov";
    const QByteArray tail = "</ZIRErire>\r\n";
    // The Journal's list starts with the marker, so its fields begin at P2 while those of the
    // other sections begin at P1.
    QList<QByteArray> journal{"1"}, main, additional;
    for (int f = 1; f <= 40000; ++f) {
        // Codes repeat every ten fields, running from Text1 to Text10, but each name holds its own
        // f, so a piece lost, doubled or moved changes the text.
        const QByteArray code = "Text" + QByteArray::number(f % 10 + 1), name = cp("Поле ") + QByteArray::number(f);
        journal << code << name;
        main << code << name << cp(f % 2 ? "Да" : "Нет");
        // sectionLines() writes values as they are, so the ampersand is given already escaped.
        // This makes each name in POS3 pass through decoding and escaping on its way.
        additional << code << name + "&amp;";
    }
    const QByteArray large = head + sectionLines("POS1", journal) + sectionLines("POS2", main)
                           + sectionLines("POS3", additional) + tail;
    for (const SectionFormat &format : kSectionFormats) {
        QTest::addRow("%s saved unchanged", format.element.data())
            << large << format.section << ConfigurationFile::fromBytes(large).listedFields(format.section) << large;
    }

    QList<int> lateSwap;
    for (int i = 0; i < additional.size(); ++i)
        lateSwap << i;
    // Of the 80000 values only P79998 and P79999 change places. The save has met 79997 values in
    // order before it finds the disorder, and must still give the sorted text without repeating or
    // losing what came before.
    std::swap(lateSwap[additional.size() - 2], lateSwap[additional.size() - 3]);
    QTest::newRow("carried values out of order behind many in order")
        << head + sectionLines("POS1", journal) + sectionLines("POS2", {}) + sectionLines("POS3", additional, lateSwap) + tail
        << Section::MainForm << SectionRows{}
        << head + sectionLines("POS1", journal) + sectionLines("POS2", {}) + sectionLines("POS3", additional) + tail;

    FieldRow wide = row("Text1", "", "Да");
    // Just over three megabytes in one value, with the characters to escape at its very end, so
    // that escaping is also tested past the first piece.
    wide.name = QByteArray(3 << 20, 'a') + "<&>";
    QTest::newRow("a value larger than a piece")
        << head + sectionLines("POS1", journal) + sectionLines("POS2", {}) + sectionLines("POS3", {}) + tail
        << Section::MainForm << SectionRows{wide, row("Text2", "b", "Нет")}
        << head + sectionLines("POS1", journal)
               + sectionLines("POS2", {"Text1", QByteArray(3 << 20, 'a') + "&lt;&amp;&gt;", cp("Да"), "Text2", "b", cp("Нет")})
               + sectionLines("POS3", {}) + tail;
}

void TestConfigurationSave::largeTextWrittenInPieces()
{
    QFETCH(QByteArray, source);
    QFETCH(Section, section);
    QFETCH(SectionRows, rows);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, source));
    // Source and target are the same file, so the whole source must be read correctly although the
    // save replaces it.
    const SaveResult result = saveConfiguration(section, rows, config, config);
    QVERIFY2(result.saved, qPrintable(result.errorString));
    QVERIFY(readAll(config) == expected); // QCOMPARE would print megabytes
    // The same text built in memory must match too, so the way through the file and the way
    // through a byte array cannot drift apart.
    QVERIFY(buildConfiguration(section, rows, ConfigurationFile::fromBytes(source)) == expected);
}


// From reading the source to the commit, no other writer gets the target's lock.
void TestConfigurationSave::saveHoldsTheLock()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(target, exampleFile()));
    QVector<bool> othersLocked;
    SaveOptions options;
    // The fault callback serves as a probe here: at each step it tries to take the lock as another
    // writer would, and returns false so that the save goes on. Should it ever get the lock, it
    // gives it up at the end of the call and the list shows true.
    options.faults = [&](SaveStep) {
        ConfigurationLock other(target);
        othersLocked.append(other.tryLock());
        return false;
    };
    const SaveResult result =
            saveConfiguration(Section::MainForm, SectionRows{row("T", "t", "Да")}, target, target, {}, options);
    QVERIFY(result.saved);
    // Once locked, and at each step of the replace: create, write, flush, close, commit, sync the folder.
    QCOMPARE(othersLocked, QVector<bool>(7, false));
    // Holding the lock is only half of it: a finished save must also remove the lock file and let
    // the next writer in.
    QVERIFY(!QFile::exists(target + QStringLiteral(".lock")));
    ConfigurationLock after(target);
    QVERIFY(after.tryLock());
}

void TestConfigurationSave::secondWriterWaitsThenFails()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(target, exampleFile()));
    ConfigurationLock first(target);
    QVERIFY(first.lock());
    // Another name for the same file meets the same lock.
    ConfigurationLock second(dir.filePath(QStringLiteral("sub/../Config.xml")));
    // The folder has to exist before the second lock is tried, because on Unix a path through
    // "sub/.." cannot be opened while "sub" is missing.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!second.lock(waitUpTo(300)));
    // The bound is a little below the 300 asked for, to allow for coarse timers, yet high enough
    // to show that the second writer waited and did not give up at once.
    QVERIFY(waited.elapsed() >= 250);
    QVERIFY2(second.errorString().startsWith(QStringLiteral("another program")), qPrintable(second.errorString()));
    QVERIFY2(second.errorString().contains(QDir::toNativeSeparators(target + QStringLiteral(".lock"))),
             qPrintable(second.errorString()));
    QCOMPARE(readAll(target), exampleFile());
}

// A writer that died holding the lock does not keep every later save out.
void TestConfigurationSave::lockOfAGoneProcessIsTakenOver()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(target, exampleFile()));
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The target goes by environment variable because the command line of a Qt Test program names
    // the test functions to run, here the single one that holds the lock.
    environment.insert(QStringLiteral("ORVANTA_HOLD_LOCK"), target);
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdLockUntilKilled")});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    // The child's output may come in parts and has Qt Test's own lines around the message, so it
    // is gathered until the message is found. The loop also ends when nothing comes for 30 seconds
    // or the child exits, and the check below then shows what was said.
    while (!said.contains("lock taken") && holder.waitForReadyRead(30000))
        said += holder.readAll();
    QVERIFY2(said.contains("lock taken"), said.constData());
    ConfigurationLock whileAlive(target);
    // Shows that the child really keeps others out while it lives; otherwise the takeover below
    // would prove nothing.
    QVERIFY(!whileAlive.tryLock());
    // A killed process runs no destructors, so the lock is not released in the orderly way.
    holder.kill();
    QVERIFY(holder.waitForFinished());
#ifndef Q_OS_WIN
    // The dead writer's lock file is still there (Windows removes it with its last handle).
    QVERIFY(QFile::exists(target + QStringLiteral(".lock")));
#endif

    const SaveResult result = saveConfiguration(Section::MainForm, SectionRows{row("T", "t", "Да")}, target, target);
    QVERIFY2(result.saved, qPrintable(result.errorString));
}

// Run as a process of its own by lockOfAGoneProcessIsTakenOver().
void TestConfigurationSave::holdLockUntilKilled()
{
    const QString target = qEnvironmentVariable("ORVANTA_HOLD_LOCK");
    // Qt Test also calls this slot in an ordinary run of all tests, where the variable is not set;
    // without the skip that run would hang in the sleep below.
    if (target.isEmpty())
        QSKIP("runs only as the lock holder of lockOfAGoneProcessIsTakenOver");
    ConfigurationLock lock(target);
    if (!lock.lock())
        QFAIL(qPrintable(lock.errorString()));
    fputs("lock taken\n", stdout);
    // Output to a pipe is buffered, so without the flush the message would stay in this process
    // and the parent would wait in vain.
    fflush(stdout);
    // Ten minutes is far longer than the parent needs, yet the process still ends by itself if
    // nobody kills it.
    QThread::sleep(600);
}

// A source that no longer holds what the editor read is not saved over without asking.
void TestConfigurationSave::changedSourceStopsTheSave()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(target, exampleFile()));
    const ConfigurationFile read = ConfigurationFile::load(target);
    const SaveExpectation expected{read.fingerprint()};
    // The replacement has the same length, so the size of the file alone cannot give the change
    // away.
    const QByteArray changed = QByteArray(exampleFile()).replace("Text1", "Text2");
    QVERIFY(writeAll(target, changed));

    const SectionRows rows{row("T", "t", "Да")};
    const SaveResult stopped = saveConfiguration(Section::MainForm, rows, target, target, expected);
    QVERIFY(!stopped.saved);
    QVERIFY(stopped.sourceChanged);
    // A changed source is reported by its own flag and not as an error text, so a caller can tell
    // a question to the user from a failure.
    QVERIFY(stopped.errorString.isEmpty());
    QCOMPARE(readAll(target), changed);
    // The result holds the fingerprint of what the file contains now. Passing it back as the new
    // expectation, as the next save does, accepts this content and no later change.
    QCOMPARE(stopped.sourceFingerprint, FileFingerprint::of(changed));
    QCOMPARE(stopped.targetPath, QFileInfo(target).absoluteFilePath());

    // Asked and answered: saved with what the file holds now, its other sections carried.
    const SaveResult saved = saveConfiguration(Section::MainForm, rows, target, target,
                                               SaveExpectation{stopped.sourceFingerprint});
    QVERIFY(saved.saved);
    QVERIFY(!saved.sourceChanged);
    const ConfigurationFile back = ConfigurationFile::load(target);
    QCOMPARE(back.section(Section::Journal).fields, ConfigurationFile::fromBytes(changed).section(Section::Journal).fields);

    // A file that could not be read, and is still not there, is no change.
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    // The expectation comes from a failed load, and the save meets the same missing file, so both
    // sides agree and the new target is written.
    const SaveExpectation none{ConfigurationFile::load(missing).fingerprint()};
    QVERIFY(saveConfiguration(Section::MainForm, rows, missing, dir.filePath(QStringLiteral("new.xml")), none).saved);
}

// Which saves lose what a finding tells: a field behind a gap only its section's, a layout none.
void TestConfigurationSave::findingsNameTheSavesThatLose_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<unsigned>("lostBy");
    const unsigned mainForm = CheckFinding::sectionBit(Section::MainForm);
    // The Main form has no marker, so 7, A and a are its first field. P4 to P6 are missing, which
    // puts B in the third field behind an empty second one, where only a save of the Main form
    // drops it.
    QTest::newRow("a Main form field behind a gap")
        << crlf({kDeclaration, "<ZIRErire>VudaDov<POS1/>", "<POS2>", "<P1>7</P1>", "<P2>A</P2>", "<P3>a</P3>",
                 "<P7>B</P7>", "</POS2>", "<POS3/>", "</ZIRErire>"})
        << mainForm;
    QTest::newRow("layout only: LF line ends") << QByteArray(exampleFile()).replace("\r\n", "\n") << 0u;
    QTest::newRow("text behind the root") << exampleFile() + "junk" << CheckFinding::kAllSections;
}

void TestConfigurationSave::findingsNameTheSavesThatLose()
{
    QFETCH(QByteArray, bytes);
    QFETCH(unsigned, lostBy);
    const QVector<CheckFinding> findings = checkConfiguration(bytes, ConfigurationFile::fromBytes(bytes));
    // The layout case expects no bits at all, so without this check it would also pass if nothing
    // had been found.
    QVERIFY(!findings.isEmpty());
    // The bits of all findings are joined, so a case fails when any finding blames one save too
    // many, even if the others are right.
    unsigned lost = 0;
    for (const CheckFinding &finding : findings)
        lost |= finding.lostBy;
    QCOMPARE(lost, lostBy);
}
// A main function without a GUI is enough, but it does create the QCoreApplication that
// applicationFilePath() needs for starting the lock holder. The moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigurationSave)
#include "tst_configurationsave.moc"
