#include "codepage.h"
#include "configurationcheck.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "testutil.h"

#include <QTest>

#include <pugixml.hpp>

#include <cstdlib>
#include <new>

using namespace orvanta;
using namespace orvanta::test;

// QTest keeps column values by meta type, so Section must be known as one before it can be a
// column or be fetched. The macro specializes a Qt template and therefore stands outside any
// namespace, with the full name.
Q_DECLARE_METATYPE(orvanta::Section)

class TestConfigurationCheck : public QObject
{
    Q_OBJECT

private slots:
    void tellsWhatASaveDoes_data();
    void tellsWhatASaveDoes();
    void whatASaveWroteChecksClean_data();
    void whatASaveWroteChecksClean();
    void carriedFieldStaysTold();
    void outOfMemoryIsNoFinding();
    void namesCutAtEighty_data();
    void namesCutAtEighty();
};

namespace {

// The example file with its Additional section replaced.
QByteArray withAdditional(std::initializer_list<const char *> lines)
{
    // The cut runs from the opening tag through the line end behind the closing one, so the lines
    // given must bring their own <POS3> and </POS3>. The example file has to hold both tags, since
    // a search that finds nothing is not handled here.
    QByteArray file = exampleFile();
    const qsizetype begin = file.indexOf("<POS3>");
    const qsizetype end = file.indexOf("</POS3>\r\n") + qsizetype(qstrlen("</POS3>\r\n"));
    return file.replace(begin, end - begin, crlf(lines));
}

// The path is joined at compile time, so ORVANTA_TEST_DATA has to be a string literal.
QByteArray dataFile(const char *name)
{
    return readAll(QStringLiteral(ORVANTA_TEST_DATA "/") + QString::fromLatin1(name));
}

} // namespace

// A row for each kind of finding: what check says, and which saves it says lose it. Where it says
// none, the saves must indeed keep every field and marker as they read.
void TestConfigurationCheck::tellsWhatASaveDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("whats");
    QTest::addColumn<unsigned>("lostBy");
    const unsigned all = CheckFinding::kAllSections;
    // The other saves carry such a field as they read it.
    const unsigned additional = CheckFinding::sectionBit(Section::Additional);
    QTest::newRow("a file a save wrote") << exampleFile() << QStringList() << 0u;
    QTest::newRow("a marker other than 1 is kept") << dataFile("journal-marker-not-1.xml") << QStringList() << 0u;
    QTest::newRow("an empty marker, as a Main form save into an empty file once wrote")
        << dataFile("main-form-added-to-empty-file.xml")
        << QStringList{QStringLiteral("the marker <P1> of <POS1> is empty; every save writes \"1\"")} << all;
    QTest::newRow("text behind a CDATA section that opens a value")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2><![CDATA[a<b]]>tail</P2>", "</POS3>"})
        << QStringList{QStringLiteral("text behind the CDATA section that opens <P2> of <POS3> is dropped")} << all;
    QTest::newRow("blanks behind a CDATA section that opens a value")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2><![CDATA[a]]> </P2>", "</POS3>"})
        << QStringList{QStringLiteral("text behind the CDATA section that opens <P2> of <POS3> is dropped")} << all;
    QTest::newRow("a comment inside a value")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2><!--c-->Name</P2>", "</POS3>"})
        << QStringList{QStringLiteral("comment inside <P2> of <POS3> is written back as escaped text")} << all;
    QTest::newRow("a processing instruction and a CDATA section inside a value")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>Na<?pi x?>me<![CDATA[!]]></P2>", "</POS3>"})
        << QStringList{QStringLiteral("processing instruction inside <P2> of <POS3> is written back as escaped text"),
                       QStringLiteral("CDATA section inside <P2> of <POS3> is written back as escaped text")}
        << all;
    QTest::newRow("a value number beyond the section's reach")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>Name</P2>", "<P1007>far</P1007>", "</POS3>"})
        << QStringList{QStringLiteral("<P1007> stands behind the end of <POS3>: its number is beyond 1006, twice the "
                                      "section's 3 value elements and 1000; no save writes it")}
        << all;
    QTest::newRow("a field behind the section's end")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2/>", "<P3>Text2</P3>", "<P4>Name</P4>", "</POS3>"})
        << QStringList{QStringLiteral("field 2 of the Additional section (POS3) stands behind the section's end; "
                                      "saving the Additional section drops it")}
        << additional;
    QTest::newRow("a field without a data code")
        << withAdditional({"<POS3>", "<P1/>", "<P2>Name</P2>", "</POS3>"})
        << QStringList{QStringLiteral("field 1 of the Additional section (POS3) has no data code; "
                                      "saving the Additional section drops it")}
        << additional;
    QTest::newRow("a second value of one number")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>Name</P2>", "<P2>Other</P2>", "</POS3>"})
        << QStringList{QStringLiteral("a second <P2> is not read")} << all;
    // A name of megabytes is told by its first characters.
    const QByteArray longName = "Q" + QByteArray(5 * 1024 * 1024, 'x');
    QTest::newRow("an element of a 5 MB name")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>Name</P2>", ("<" + longName + "/>").constData(), "</POS3>"})
        << QStringList{QStringLiteral("element <Q%1\u2026> is not written back").arg(QString(79, u'x'))} << all;
    QTest::newRow("an element of an 80 character name, whole")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>Name</P2>", ("<Q" + QByteArray(79, 'y') + "/>").constData(), "</POS3>"})
        << QStringList{QStringLiteral("element <Q%1> is not written back").arg(QString(79, u'y'))} << all;
    QTest::newRow("a comment between values")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<!--c-->", "<P2>Name</P2>", "</POS3>"})
        << QStringList{QStringLiteral("comment is not written back")} << all;
    // Read as the text they are, and escaped by every save: no loss, but told.
    QTest::newRow("numeric character references, decimal and hexadecimal")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>&#1040;&#x411; &amp;#1; &#12 &#x; &#;</P2>", "</POS3>"})
        << QStringList{QStringLiteral("&#1040; is read as its text; a save writes it as &amp;#1040;"),
                       QStringLiteral("&#x411; is read as its text; a save writes it as &amp;#x411;")}
        << 0u;
    QTest::newRow("a reference in the marker") << QByteArray(exampleFile()).replace("<P1>1</P1>", "<P1>&#49;</P1>")
        << QStringList{QStringLiteral("&#49; is read as its text; a save writes it as &amp;#49;")} << 0u;
    QTest::newRow("a reference inside a CDATA section is text to any reader")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2><![CDATA[&#1040;]]></P2>", "</POS3>"})
        << QStringList{QStringLiteral("layout differs from what a save writes")} << 0u;
    // The section's own save refuses it; the others write it back as it stands.
    QTest::newRow("a control character in a listed field")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>a\x01" "b</P2>", "</POS3>"})
        << QStringList{QStringLiteral("field 1 of the Additional section (POS3) holds control character U+0001, "
                                      "which XML cannot hold; saving the Additional section is refused")}
        << 0u;
    QTest::newRow("a control character and the layout")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2>a\x01</P2>", "</POS3>"}).replace("\r\n", "\n")
        << QStringList{QStringLiteral("layout differs from what a save writes"),
                       QStringLiteral("field 1 of the Additional section (POS3) holds control character U+0001, "
                                      "which XML cannot hold; saving the Additional section is refused")}
        << 0u;
    QTest::newRow("a control character behind the section's end is dropped, not refused")
        << withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2/>", "<P3>Text2</P3>", "<P4>a\x1f</P4>", "</POS3>"})
        << QStringList{QStringLiteral("field 2 of the Additional section (POS3) stands behind the section's end; "
                                      "saving the Additional section drops it")}
        << additional;
    QTest::newRow("layout only: LF line ends") << QByteArray(exampleFile()).replace("\r\n", "\n")
                                               << QStringList{QStringLiteral("layout differs from what a save writes")} << 0u;
    QTest::newRow("layout only: blanks around the root's text")
        << QByteArray(exampleFile()).replace("VudaDov", "\r\n VudaDov\t")
        << QStringList{QStringLiteral("layout differs from what a save writes")} << 0u;
}

void TestConfigurationCheck::tellsWhatASaveDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, whats);
    QFETCH(unsigned, lostBy);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QVERIFY(!file.isMalformed());
    QStringList told;
    for (const CheckFinding &finding : checkConfiguration(bytes, file)) {
        told << finding.what;
        QCOMPARE(finding.lostBy, lostBy);
        // An offset equal to the size is allowed: it points just behind the last byte.
        QVERIFY(finding.offset >= 0 && finding.offset <= bytes.size());
    }
    QCOMPARE(told, whats);
    // Nothing lost by the saves it names not: they give back every section's fields and marker as
    // they were read.
    for (const SectionFormat &saving : kSectionFormats) {
        // With a mask of all sections nothing is left to run; with 0 every save is tried.
        if (lostBy & CheckFinding::sectionBit(saving.section))
            continue;
        // The section's own fields go back in unchanged, so any difference after reading again
        // comes from the save itself.
        const ConfigurationFile saved =
                ConfigurationFile::fromBytes(buildConfiguration(saving.section, file.listedFields(saving.section), file));
        // All sections are compared, not just the saved one, because a save also carries the
        // others over from the file it read.
        for (const SectionFormat &format : kSectionFormats) {
            QCOMPARE(saved.section(format.section).fields, file.section(format.section).fields);
            QCOMPARE(saved.section(format.section).marker, file.section(format.section).marker);
        }
    }
}

void TestConfigurationCheck::whatASaveWroteChecksClean_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<Section>("section");
    QTest::addColumn<SectionRows>("rows");
    FieldRow added;
    added.dataCode = "Text3";
    added.name = "Name";
    added.dictionary = cp("Нет");
    QTest::newRow("a Main form field added to an empty file") << QByteArray() << Section::MainForm << SectionRows{added};
    QTest::newRow("a Journal field added to an empty file") << QByteArray() << Section::Journal << SectionRows{added};
    QTest::newRow("the empty marker a Main form save once wrote")
        << dataFile("main-form-added-to-empty-file.xml") << Section::MainForm << SectionRows{added};
    QTest::newRow("a marker other than 1, through the Additional save")
        << dataFile("journal-marker-not-1.xml") << Section::Additional << SectionRows{added};
    // Found by the sections fuzzer: the carried field of one empty value was made whole, three
    // empty values that the Main form's own save then left out.
    QTest::newRow("a carried field of empty values at the end")
        << crlf({kDeclaration, "<ZIRErire>VudaDov<POS1>", "<P1>1</P1>", "</POS1>", "<POS2>", "<P1>c</P1>", "<P2/>",
                 "<P3>d</P3>", "<P4/>", "</POS2>", "<POS3/>", "</ZIRErire>"})
        << Section::Journal << SectionRows{added};
}

// A field behind the end of a section that a save carries stays in the file it writes: check
// still tells it, as lost only by that section's own save, and the other saves write the file
// back unchanged.
void TestConfigurationCheck::carriedFieldStaysTold()
{
    FieldRow added;
    added.dataCode = "Text3";
    added.name = "Name";
    const ConfigurationFile source = ConfigurationFile::fromBytes(
            withAdditional({"<POS3>", "<P1>Text1</P1>", "<P2/>", "<P3>Text2</P3>", "<P4>Name</P4>", "</POS3>"}));
    const QByteArray saved = buildConfiguration(Section::Journal, SectionRows{added}, source);
    const ConfigurationFile file = ConfigurationFile::fromBytes(saved);
    QCOMPARE(file.section(Section::Additional).fields, source.section(Section::Additional).fields);
    const QVector<CheckFinding> told = checkConfiguration(saved, file);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).lostBy, CheckFinding::sectionBit(Section::Additional));
    for (const Section other : {Section::Journal, Section::MainForm})
        QCOMPARE(buildConfiguration(other, file.listedFields(other), file), saved);
    QVERIFY(buildConfiguration(Section::Additional, file.listedFields(Section::Additional), file) != saved);
}

// A file a save wrote from sections that hold nothing a save drops is written back unchanged by
// all three saves.
void TestConfigurationCheck::whatASaveWroteChecksClean()
{
    QFETCH(QByteArray, source);
    QFETCH(Section, section);
    QFETCH(SectionRows, rows);
    const QByteArray saved = buildConfiguration(section, rows, ConfigurationFile::fromBytes(source));
    const ConfigurationFile file = ConfigurationFile::fromBytes(saved);
    QStringList told;
    for (const CheckFinding &finding : checkConfiguration(saved, file))
        told << finding.what;
    // Stricter than losing no field: a difference in layout alone is a finding too, so the list is
    // empty only if check also takes the layout for a save's own.
    QCOMPARE(told, QStringList());
}

namespace {

// The XML parser's allocations from this size on fail while set.
size_t g_failFrom = 0;

void *allocateUnlessLarge(size_t size)
{
    return g_failFrom && size >= g_failFrom ? nullptr : std::malloc(size);
}

} // namespace

// Memory that runs out while check walks the text is told as that, never as something wrong
// with the file (a large attribute made "markup before the root is not written back").
void TestConfigurationCheck::outOfMemoryIsNoFinding()
{
    const QByteArray attribute(1024 * 1024, 'x');
    const QByteArray bytes = QByteArray(exampleFile()).replace("<ZIRErire>", "<ZIRErire a=\"" + attribute + "\">");
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QVERIFY(!file.isMalformed());
    QCOMPARE(checkConfiguration(bytes, file).size(), 1); // the attribute: layout
    pugi::set_memory_management_functions(allocateUnlessLarge, std::free);
    g_failFrom = size_t(attribute.size());
    bool outOfMemory = false;
    QVector<CheckFinding> told;
    try {
        told = checkConfiguration(bytes, file);
    } catch (const std::bad_alloc &) {
        outOfMemory = true;
    }
    g_failFrom = 0;
    pugi::set_memory_management_functions(std::malloc, std::free);
    QVERIFY2(outOfMemory, told.isEmpty() ? "nothing told" : qPrintable(told.constFirst().what));
}

QTEST_GUILESS_MAIN(TestConfigurationCheck)
// One cut for check's findings and the editor's messages: at 80 characters, the same whether
// the name comes as text or as code page 1251 bytes, which are cut before they are decoded.
void TestConfigurationCheck::namesCutAtEighty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QString eighty = QString(79, u'я') + u'x';
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("80 characters, whole") << eighty << eighty;
    QTest::newRow("81 characters, cut") << eighty + u'z' << eighty + QChar(0x2026);
    QTest::newRow("a megabyte, cut") << eighty + QString(1 << 20, u'z') << eighty + QChar(0x2026);
}

void TestConfigurationCheck::namesCutAtEighty()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(shownName(QStringView(name)), shown);
    const QByteArray bytes = toCp1251(name);
    QCOMPARE(shownName(QByteArrayView(bytes)), shown);
}

#include "tst_configurationcheck.moc"
