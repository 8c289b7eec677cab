/*
 * Holds the quick scan of a file laid out exactly as a save writes it against the full way of
 * reading. Small byte variants of one base file are read both ways, and the fields, the check's
 * findings and the section contents must agree, whether the scan takes the file or leaves it to
 * the full way. Saves built on a scanned file are then compared with those built on the full
 * reading and with the tests' own writer, first in memory and then on disk. On disk a session is
 * locked, then reads the file, then commits.
 */
#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "layoutscan.h"
#include "referencewriter.h"
#include "savesession.h"
#include "testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

// Lets Section be a column of test data; the macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(orvanta::Section)

class TestLayoutScan : public QObject
{
    Q_OBJECT

private slots:
    void edgeOfTheScan_data();
    void edgeOfTheScan();
    void savesThroughTheScan_data();
    void savesThroughTheScan();
    void savedOnDiskThroughTheScan();
    void largeSectionWrittenAsItsBytes();
};

namespace {

// Every section with a field, as a save writes it.
QByteArray baseFile()
{
    // The rows below cut their variants out of this text, so a piece they replace must go on
    // occurring just once. In POS1 the marker takes P1 and the fields start at P2; in the other
    // two sections they start at P1. A change here also needs the constants kJournal, kMainForm
    // and kAdditional changed.
    return crlf({kDeclaration, "<ZIRErire>VudaDov<POS1>", "<P1>1</P1>", "<P2>Text1</P2>", "<P3>Имя</P3>", "</POS1>",
                 "<POS2>", "<P1>Number3</P1>", "<P2>a &amp; b</P2>", "<P3>Нет</P3>", "</POS2>",
                 "<POS3>", "<P1>Date2</P1>", "<P2>Код</P2>", "</POS3>", "</ZIRErire>"});
}

// The base file with the one place `from` (which it holds once) replaced by `to`.
QByteArray variant(const QByteArray &from, const QByteArray &to)
{
    QByteArray file = baseFile();
    const qsizetype at = file.indexOf(from);
    // A piece that is missing or ambiguous would test something other than its row's name says:
    // "<P1>" alone, for example, stands in all three sections.
    Q_ASSERT(at >= 0 && file.indexOf(from, at + 1) < 0);
    return file.replace(at, from.size(), to);
}

QByteArray variant(const char *from, const char *to)
{
    // Literals are UTF-8 while the file is in code page 1251, where "Имя" takes 3 bytes instead of
    // 6; unconverted, the piece would not be found.
    return variant(cp(from), cp(to));
}

// Every section's listed fields as "code|name|dictionary" lines under the section's element.
QString describe(const ConfigurationFile &file)
{
    // A section without fields still gives its heading line, so a field that moved to another
    // section shows as a difference. An empty value leaves its place empty, as in "Date2|". Only
    // as many values are shown as the section's format has per field.
    QStringList lines;
    for (const SectionFormat &format : kSectionFormats) {
        lines << QString::fromLatin1(format.element.toByteArray()) + u':';
        for (const FieldRow &row : file.listedFields(format.section)) {
            QStringList values;
            for (int j = 0; j < format.valuesPerField; ++j)
                values << fromCp1251(row.value(j));
            lines << values.join(u'|');
        }
    }
    return lines.join(u'\n');
}

// The base file's fields in describe()'s form, one section's fields given instead.
QString fieldsOf(const char *journal, const char *mainForm, const char *additional)
{
    QStringList lines;
    const char *sections[] = {journal, mainForm, additional};
    // The arguments are matched to the formats by index, so kSectionFormats must run POS1, POS2,
    // POS3.
    for (size_t s = 0; s < kSectionFormats.size(); ++s) {
        lines << QString::fromLatin1(kSectionFormats[s].element.toByteArray()) + u':';
        // An empty text adds no line, just as describe() gives only the heading for a section
        // without fields.
        if (*sections[s])
            lines << QString::fromUtf8(sections[s]);
    }
    return lines.join(u'\n');
}

// The base file's values as they are read, with escapes resolved: `a &amp; b` in the file is `a &
// b` here.
const char *const kJournal = "Text1|Имя";
const char *const kMainForm = "Number3|a & b|Нет";
const char *const kAdditional = "Date2|Код";
const QString kBaseFields = fieldsOf(kJournal, kMainForm, kAdditional);

// Replaces the expected fields of one section, named by its element; a name other than these three
// would quietly give the base fields.
QString withFields(const char *section, const char *fields)
{
    const QByteArrayView element(section);
    return fieldsOf(element == "POS1" ? fields : kJournal, element == "POS2" ? fields : kMainForm,
                    element == "POS3" ? fields : kAdditional);
}

QByteArray dataFile(const char *name)
{
    return readAll(QStringLiteral(ORVANTA_TEST_DATA "/") + QString::fromLatin1(name));
}

} // namespace

// Each thing that sends a file the full way, one row each, beside what the scan takes: what is
// read is what the full way reads, and check tells what it tells of the full way's reading.
void TestLayoutScan::edgeOfTheScan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("scanned");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QStringList>("findings");

    // The finding for files whose content is kept but whose bytes a save would write differently.
    const QString layout = QStringLiteral("layout differs from what a save writes");
    const QStringList none;

    QTest::newRow("as a save writes it") << baseFile() << true << kBaseFields << none;
    QTest::newRow("no fields at all") << dataFile("empty.xml") << true << QStringLiteral("POS1:\nPOS2:\nPOS3:") << none;
    QTest::newRow("the example file") << exampleFile() << true
        << QStringLiteral("POS1:\nText1|Фамилия\nDate2|Дата & время\nPOS2:\nNumber3|Сумма|Нет\nText4|***|Да\n"
                          "POS3:\nNumber1|Код") << none;
    QTest::newRow("the three escapes") << variant("a &amp; b", "&lt;a&gt; &amp;&amp;") << true
        << withFields("POS2", "Number3|<a> &&|Нет") << none;
    QTest::newRow("quotes as they are") << variant("a &amp; b", "it's \"q\"") << true
        << withFields("POS2", "Number3|it's \"q\"|Нет") << none;
    // Here and in the next row the empty value has no field behind it in its section that could be
    // lost, so the scan takes the file.
    QTest::newRow("an empty value inside a field") << variant("<P2>a &amp; b</P2>", "<P2/>") << true
        << withFields("POS2", "Number3||Нет") << none;
    QTest::newRow("an empty last value of the last field") << variant("<P2>Код</P2>", "<P2/>") << true
        << withFields("POS3", "Date2|") << none;

    // From here on each row expects the scan to refuse the file. Where the fields are still the
    // base ones, the full way reads past the difference.
    QTest::newRow("a comment") << variant("<POS3>\r\n", "<POS3>\r\n<!-- x -->") << false << kBaseFields
        << QStringList{QStringLiteral("comment is not written back")};
    QTest::newRow("an attribute") << variant("<P1>Number3</P1>", "<P1 a=\"1\">Number3</P1>") << false << kBaseFields
        << QStringList{layout};
    QTest::newRow("another indentation") << variant("<P1>Number3</P1>", "  <P1>Number3</P1>") << false << kBaseFields
        << QStringList{layout};
    QTest::newRow("a line end without CR") << variant("</POS2>\r\n", "</POS2>\n") << false << kBaseFields
        << QStringList{layout};
    QTest::newRow("no line end at the end") << variant("</ZIRErire>\r\n", "</ZIRErire>") << false << kBaseFields
        << QStringList{layout};
    QTest::newRow("text behind the root") << variant("</ZIRErire>\r\n", "</ZIRErire>\r\nx") << false << kBaseFields
        << QStringList{QStringLiteral("text behind the root's end is not read")};
    QTest::newRow("another declaration") << variant("version=\"1.0\"", "version='1.0'") << false << kBaseFields
        << QStringList{layout};
    // The declared encoding is changed together with the bytes, so the two agree.
    QTest::newRow("UTF-8 declared") << fromCp1251(baseFile()).toUtf8().replace("windows-1251", "UTF-8") << false
        << kBaseFields << QStringList{QStringLiteral("the text is UTF-8; a save writes code page 1251")};
    // The declaration still says windows-1251 here; the mark in front decides, and the text is
    // read as UTF-8.
    QTest::newRow("UTF-8 marked") << "\xEF\xBB\xBF" + fromCp1251(baseFile()).toUtf8() << false << kBaseFields
        << QStringList{QStringLiteral("the text is UTF-8; a save writes code page 1251")};
    QTest::newRow("UTF-16") << utf16WithMark(fromCp1251(baseFile())) << false << kBaseFields
        << QStringList{QStringLiteral("the text is UTF-16; a save writes code page 1251")};
    // A numeric reference is not resolved but stays in the value as its text, unlike `&apos;` in
    // the next row, which is read as an apostrophe.
    QTest::newRow("a numeric reference") << variant("a &amp; b", "a &#38; b") << false
        << withFields("POS2", "Number3|a &#38; b|Нет")
        << QStringList{QStringLiteral("&#38; is read as its text; a save writes it as &amp;#38;")};
    QTest::newRow("an escape no save writes") << variant("a &amp; b", "it&apos;s") << false
        << withFields("POS2", "Number3|it's|Нет") << QStringList{layout};
    QTest::newRow("a greater-than sign as it is") << variant("a &amp; b", "a > b") << false
        << withFields("POS2", "Number3|a > b|Нет") << QStringList{layout};
    QTest::newRow("a CDATA section") << variant("a &amp; b", "<![CDATA[a & b]]>") << false << kBaseFields
        << QStringList{layout};
    QTest::newRow("a zero byte at the end") << baseFile() + QByteArray(1, '\0') << false << kBaseFields
        << QStringList{layout};
    // The length is given because a plain C string would end at the zero byte. Unlike the lone
    // zero byte above, this one has text behind it to lose, which the check tells.
    QTest::newRow("a zero byte with text behind it") << baseFile() + QByteArray("\0x", 2) << false << kBaseFields
        << QStringList{QStringLiteral("zero byte: the text ends here; what stands behind it is dropped")};
    QTest::newRow("a control character") << variant("Имя", "Им\x01я") << false
        << withFields("POS1", "Text1|Им\x01я")
        << QStringList{QStringLiteral("field 1 of the Journal section (POS1) holds control character U+0001, which XML "
                                      "cannot hold; saving the Journal section is refused")};
    // Tabs, line breaks and a different marker are refused by the scan although the check has
    // nothing to tell about them: refusal by the scan does not mean a finding.
    QTest::newRow("a tab") << variant("Имя", "Им\tя") << false << withFields("POS1", "Text1|Им\tя") << none;
    QTest::newRow("a line break in a value") << variant("Имя", "Им\r\nя") << false
        << withFields("POS1", "Text1|Им\r\nя") << none;
    QTest::newRow("a Journal marker other than 1") << variant("<P1>1</P1>", "<P1>2</P1>") << false << kBaseFields << none;
    QTest::newRow("an empty Journal marker") << variant("<P1>1</P1>", "<P1/>") << false << kBaseFields
        << QStringList{QStringLiteral("the marker <P1> of <POS1> is empty; every save writes \"1\"")};
    // Field n of the Journal section stands in P(2n) and P(2n+1), so Text2 is field 2. The empty
    // name of field 1 ends the section: Text1 is still listed, Text2 is not.
    QTest::newRow("an empty last value before another field")
        << variant("<P3>Имя</P3>\r\n", "<P3/>\r\n<P4>Text2</P4>\r\n<P5>x</P5>\r\n") << false
        << withFields("POS1", "Text1|") << QStringList{QStringLiteral(
               "field 2 of the Journal section (POS1) stands behind the section's end; saving the Journal section drops it")};
    // Without its code the field is not listed at all, so the section is expected to be empty.
    QTest::newRow("a field without a code") << variant("<P1>Date2</P1>", "<P1/>") << false << withFields("POS3", "")
        << QStringList{QStringLiteral(
               "field 1 of the Additional section (POS3) has no data code; saving the Additional section drops it")};
    QTest::newRow("an empty value as two tags") << variant("<P2>Код</P2>", "<P2></P2>") << false
        << withFields("POS3", "Date2|") << QStringList{layout};
    // P02 is not taken for P2, so the name reads as empty.
    QTest::newRow("a number with a leading zero") << variant("<P2>Код</P2>", "<P02>Код</P02>") << false
        << withFields("POS3", "Date2|") << QStringList{QStringLiteral("element <P02> is not written back")};
    // Values are placed by the number in their element, not by their position, so the fields stay
    // the same.
    QTest::newRow("values out of order") << variant("<P1>Date2</P1>\r\n<P2>Код</P2>", "<P2>Код</P2>\r\n<P1>Date2</P1>")
        << false << kBaseFields << QStringList{layout};
    // The missing P3 reads as an empty third value and the field itself stays.
    QTest::newRow("half a field") << variant("<P3>Нет</P3>\r\n", "") << false << withFields("POS2", "Number3|a & b|")
        << QStringList{layout};
    QTest::newRow("an empty section as two tags")
        << variant("<POS3>\r\n<P1>Date2</P1>\r\n<P2>Код</P2>\r\n</POS3>", "<POS3>\r\n</POS3>") << false
        << withFields("POS3", "") << QStringList{layout};
    QTest::newRow("a second section element") << variant("</ZIRErire>", "<POS3/>\r\n</ZIRErire>") << false
        << kBaseFields << QStringList{QStringLiteral("a second <POS3> is not read")};
}

void TestLayoutScan::edgeOfTheScan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, scanned);
    QFETCH(QString, fields);
    QFETCH(QStringList, findings);

    // The scan is asked directly first, then through fromBytes(), which has to follow its verdict.
    // FullWay forces the other reading even for a file the scan would take, giving both readings
    // of the same bytes.
    QCOMPARE(LayoutScan::of(bytes).isTaken(), scanned);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QCOMPARE(file.isScanned(), scanned);
    const ConfigurationFile full = ConfigurationFile::fromBytes(bytes, ConfigurationFile::Reading::FullWay);
    QVERIFY(!full.isScanned());
    // Compared with the row as well as with each other, since two readings that are wrong in the
    // same way would agree.
    QCOMPARE(describe(file), fields);
    QCOMPARE(describe(file), describe(full));
    QStringList told;
    // The findings are compared as a list, so their order counts too.
    for (const CheckFinding &finding : checkConfiguration(bytes, file))
        told << finding.what;
    QCOMPARE(told, findings);
    QStringList toldFull;
    for (const CheckFinding &finding : checkConfiguration(bytes, full))
        toldFull << finding.what;
    QCOMPARE(told, toldFull);
    // describe() shows only the listed fields; the marker, the number of fields read and those
    // behind the section's end are compared here.
    for (const SectionFormat &format : kSectionFormats) {
        const SectionContent a = file.section(format.section);
        const SectionContent b = full.section(format.section);
        QCOMPARE(a.marker, b.marker);
        QCOMPARE(a.fields, b.fields);
        QCOMPARE(a.readCount, b.readCount);
        QCOMPARE(a.behindEnd, b.behindEnd);
    }
}

// Today's golden files saved through the scan, for every section, with the fields as read and
// with fields changed, removed and added: the bytes a save of the full way's reading writes, and
// those of the tests' own writer.
void TestLayoutScan::savesThroughTheScan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Section>("section");
    QTest::addColumn<int>("change"); // 0 none, 1 a name changed, 2 the first field removed, 3 a field added

    const struct { const char *name; QByteArray bytes; } files[] = {
        {"example", exampleFile()}, {"empty", dataFile("empty.xml")}, {"base", baseFile()},
    };
    const char *changes[] = {"unchanged", "a name changed", "the first removed", "a field added"};
    for (const auto &file : files) {
        for (const SectionFormat &format : kSectionFormats) {
            // Three files by three sections by four changes make 36 rows.
            for (int change = 0; change < 4; ++change) {
                QTest::addRow("%s, %s, %s", file.name, format.element.data(), changes[change])
                    << file.bytes << format.section << change;
            }
        }
    }
}

void TestLayoutScan::savesThroughTheScan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Section, section);
    QFETCH(int, change);

    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    // Without this a file the scan refused would be read the full way twice, and the comparison
    // below would prove nothing.
    QVERIFY(file.isScanned());
    const ConfigurationFile full = ConfigurationFile::fromBytes(bytes, ConfigurationFile::Reading::FullWay);
    SectionRows rows = file.listedFields(section);
    // Changes 1 and 2 need a field to work on. In a section without fields, as in the empty file,
    // both fall through to the last branch and add one instead, so only change 0 leaves the rows
    // as they are.
    if (change == 1 && !rows.isEmpty())
        rows.last().name = cp("новое & <имя>");
    else if (change == 2 && !rows.isEmpty())
        rows.removeFirst();
    else if (change >= 1)
        rows.append(FieldRow{"Text9", cp("Добавлено"), cp("Да")});

    const QByteArray saved = buildConfiguration(section, rows, file);
    QCOMPARE(saved, buildConfiguration(section, rows, full));
    std::array<ReferenceSection, 3> expected;
    // Filled by the value of Section, which therefore has to number the sections 0 to 2 in
    // document order. The sections not being saved come from the full reading.
    for (const SectionFormat &format : kSectionFormats)
        expected[size_t(format.section)] = {format.hasMarker ? kMarker.toByteArray() : QByteArray(),
                                            format.section == section ? rows : full.listedFields(format.section)};
    // Only the Main form has a third value per field. The added row carries a dictionary in every
    // section, so it is cleared from the expectation where a save does not write it.
    if (section != Section::MainForm) {
        for (FieldRow &row : expected[size_t(section)].rows)
            row.dictionary.clear();
    }
    QCOMPARE(saved, referenceDocument(expected));
    if (change == 0)
        QCOMPARE(saved, bytes);
    // A negative result means no difference. This must hold exactly when the built bytes equal the
    // file's, also for the rows that change something.
    QCOMPARE(firstDifferenceOfSave(section, rows, file, bytes) < 0, saved == bytes);
}

// A save session from a file the scan takes writes, through its one replace, what the full way's
// save writes; unchanged, it writes nothing.
void TestLayoutScan::savedOnDiskThroughTheScan()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(path, exampleFile()));
    for (const SectionFormat &format : kSectionFormats) {
        // Each pass has a session of its own, gone before the next one asks for the lock on the
        // same path.
        SaveSession session(path);
        QVERIFY(session.lock());
        QVERIFY(session.read(path));
        QVERIFY(session.source().isScanned());
        QVERIFY(session.losses(format.section).isEmpty());
        const SaveResult &saved = session.commit(format.section, session.listed(format.section));
        // Committing the fields just as they were listed counts as saved without being a change.
        QVERIFY(saved.saved);
        QVERIFY(!saved.changed);
    }
    QCOMPARE(readAll(path), exampleFile());

    // Read from the example's bytes rather than from the disk; the comparison above has shown that
    // the two are equal.
    const ConfigurationFile full = ConfigurationFile::fromBytes(exampleFile(), ConfigurationFile::Reading::FullWay);
    SectionRows rows = full.listedFields(Section::Journal);
    rows.first().name = cp("Отчество");
    {
        SaveSession session(path);
        QVERIFY(session.lock());
        QVERIFY(session.read(path));
        const SaveResult &saved = session.commit(Section::Journal, rows);
        QVERIFY(saved.saved);
        QVERIFY(saved.changed);
    }
    QCOMPARE(readAll(path), buildConfiguration(Section::Journal, rows, full));
}

// A section larger than the pieces the save writes in goes as its bytes, whole and in its place.
void TestLayoutScan::largeSectionWrittenAsItsBytes()
{
    std::array<ReferenceSection, 3> sections;
    // Only the Journal section has a marker; the other two keep an empty one.
    sections[0].marker = kMarker.toByteArray();
    for (int i = 0; i < 20000; ++i) {
        sections[0].rows.append(FieldRow{"Text" + QByteArray::number(i), cp("Имя & ") + QByteArray::number(i), {}});
        sections[1].rows.append(FieldRow{"Number" + QByteArray::number(i), "n", cp("Нет")});
    }
    // A small section behind the two large ones, so a wrong length or position of those would move
    // it.
    sections[2].rows.append(FieldRow{"Date1", "d", {}});
    const QByteArray bytes = referenceDocument(sections);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QVERIFY(file.isScanned());
    // Makes sure the test covers what it is for: at 38 bytes or more a field, 20000 fields come to
    // at least 760000 bytes, well over these 131072.
    QVERIFY(file.layoutScan().sectionBytes(Section::Journal).size() > 2 * 64 * 1024);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(path, bytes));
    // Only the last section changes, so the save has to carry the two large ones over. The same
    // array then gives both the rows to commit and the expected document.
    sections[2].rows.first().name = "changed";
    SaveSession session(path);
    QVERIFY(session.lock());
    QVERIFY(session.read(path));
    QVERIFY(session.commit(Section::Additional, sections[2].rows).changed);
    QCOMPARE(readAll(path), referenceDocument(sections));
}

QTEST_GUILESS_MAIN(TestLayoutScan)
#include "tst_layoutscan.moc"
