/*
 * Checks how raw bytes become code page 1251 text, and how numbered child elements of that text
 * become the fields of a section. Two views of a section are compared. section() gives the fields
 * up to the highest number that counts, while listedFields() stops at the first field whose last
 * value is empty (that field included) and leaves out fields without a code. Slots build bytes
 * from the example file or with inRoot, pass them to fromBytes, and compare the outcome with
 * strings made by describe. Several rows overwrite or cut the example at fixed byte offsets, so a
 * change to its first five lines moves the places they expect.
 */
#include "configurationfile.h"
#include "testsystem.h"
#include "testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

// Table cells are stored by meta type, so the enums need one before addColumn and QFETCH can use
// them.
Q_DECLARE_METATYPE(orvanta::Section)
using Offsets = QVector<qsizetype>;

Q_DECLARE_METATYPE(orvanta::XmlParseStatus)

class TestConfigurationFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot whose name ends in _data first to fill the table, then runs the slot of
    // the plain name once for each row. The two names must stay in step. A slot without such a
    // partner, like journalMarker, runs once.
    void sections_data();
    void sections();
    void carriedFields_data();
    void carriedFields();
    void journalMarker();
    void parseError_data();
    void parseError();
    void losses_data();
    void losses();
    void text_data();
    void text();
    void unreadable_data();
    void unreadable();
    void largeSection();
    void rowsOutliveTheirBytes();
    void earlyNumberWaitsForTheCount();
};

// Fields as "code|name|dictionary" lines, so a table row can state them in one string.
static QString describe(const SectionRows &rows, Section section)
{
    // Empty values stay visible: a Main form field with code B, name b and no dictionary becomes
    // "B|b|". No fields at all give an empty string.
    QStringList lines;
    for (const FieldRow &row : rows) {
        QStringList values;
        // The section's format sets the number of values: three for the Main form, two for the
        // Journal and the Additional section.
        for (int j = 0; j < sectionFormat(section).valuesPerField; ++j)
            values << fromCp1251(row.value(j));
        lines << values.join(u'|');
    }
    return lines.join(u'\n');
}

static QByteArray inRoot(const char *sections)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov")
        + cp(sections) + QByteArray("</ZIRErire>\r\n");
}

static QByteArray utf16WithMark(const QByteArray &cp1251Text)
{
    // The qualified name selects the helper of the test namespace that takes text. The function
    // here has the same name but takes code page 1251 bytes, which are decoded first.
    return orvanta::test::utf16WithMark(fromCp1251(cp1251Text));
}

static QByteArray utf16BigEndianWithMark(const QByteArray &cp1251Text)
{
    return orvanta::test::utf16BigEndianWithMark(fromCp1251(cp1251Text));
}

// The example in UTF-8 under a declaration that says so (`declared`, as written), or under its
// own declaration behind a UTF-8 byte-order mark.
static QByteArray utf8Example(const char *declared)
{
    // The bytes must be decoded before they are encoded again, since code page 1251 letters are
    // not valid UTF-8 as they stand.
    QByteArray text = fromCp1251(exampleFile()).toUtf8();
    // No mark is added here, so the declaration alone tells the encoding.
    if (declared)
        return text.replace("encoding=\"windows-1251\"", declared);
    // The declaration inside still says windows-1251. A reader that trusted it over the mark would
    // turn each Cyrillic letter into two wrong ones.
    return "\xEF\xBB\xBF" + text;
}

void TestConfigurationFile::sections_data()
{
    // Each row must give its cells in the order of these columns and with exactly these types,
    // hence the QString() and QByteArray() wrappers in the rows.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("listed");

    const QByteArray example = exampleFile();
    // P1 of POS1 is the marker, so Journal values start at P2: field 1 is P2 and P3, field 2 is P4
    // and P5.
    QTest::newRow("example journal") << example << Section::Journal
                                     << QStringLiteral("Text1|Фамилия\nDate2|Дата & время");
    QTest::newRow("example main form") << example << Section::MainForm
                                       << QStringLiteral("Number3|Сумма|Нет\nText4|***|Да");
    QTest::newRow("example additional") << example << Section::Additional << QStringLiteral("Number1|Код");
    QTest::newRow("utf-16 with mark reads like code page 1251") << utf16WithMark(example) << Section::Journal
        << QStringLiteral("Text1|Фамилия\nDate2|Дата & время");
    QTest::newRow("utf-16 big-endian with mark reads like code page 1251")
        << utf16BigEndianWithMark(example) << Section::Journal << QStringLiteral("Text1|Фамилия\nDate2|Дата & время");
    QTest::newRow("declared utf-8 reads like code page 1251") << utf8Example("encoding=\"UTF-8\"") << Section::Journal
                                                             << QStringLiteral("Text1|Фамилия\nDate2|Дата & время");
    QTest::newRow("utf-8 declared in lower case, in single quotes")
        << utf8Example("encoding = 'utf-8'") << Section::MainForm << QStringLiteral("Number3|Сумма|Нет\nText4|***|Да");
    QTest::newRow("utf-8 with mark under its windows-1251 declaration") << utf8Example(nullptr) << Section::Additional
                                                                        << QStringLiteral("Number1|Код");
    QTest::newRow("empty file of seven lines") << readAll(QStringLiteral(ORVANTA_TEST_DATA "/empty.xml"))
                                               << Section::Journal << QString();
    QTest::newRow("missing section") << inRoot("<POS1><P1>1</P1></POS1>") << Section::Additional << QString();
    // Neither the root's name nor a declaration is required; the section is found by its own name.
    QTest::newRow("root of another name") << QByteArray("<Other><POS3><P1>A</P1><P2>a</P2></POS3></Other>")
                                          << Section::Additional << QStringLiteral("A|a");
    // Sections are looked for only among the direct children of the root.
    QTest::newRow("section below another element is not found")
        << inRoot("<X><POS3><P1>A</P1><P2>a</P2></POS3></X>") << Section::Additional << QString();
    // Reading ends with the root's end tag, so the broken "<<tail" does not make the file
    // malformed. In front of the root, loose text, a comment and even a late declaration are
    // passed over.
    QTest::newRow("text before the root and after it")
        << QByteArray("junk<!-- note -->") + inRoot("<POS3><P1>A</P1><P2>a</P2></POS3>") + QByteArray("<<tail")
        << Section::Additional << QStringLiteral("A|a");
    // P1 is complete before the break, yet nothing is listed: a malformed file gives no partial
    // fields.
    QTest::newRow("malformed text lists nothing") << inRoot("<POS3><P1>A</P1><P2>a</P3></POS3>")
                                                  << Section::Additional << QString();
    // Entities are decoded in plain text only. Inside CDATA "&amp;" is five ordinary characters
    // and stays that way.
    QTest::newRow("entities and cdata") << inRoot("<POS3><P1>&lt;T&gt;</P1><P2><![CDATA[a&amp;b]]></P2></POS3>")
                                        << Section::Additional << QStringLiteral("<T>|a&amp;b");
    // Puts an entity at the end of one value and at the start of another, then at the end again,
    // each next to a run of eight or more plain characters.
    QTest::newRow("entities anywhere in a long value")
        << inRoot("<POS3><P1>Text12345&amp;</P1><P2>&lt;abcdefgh</P2><P3>abcdefgh&gt;</P3><P4>x</P4></POS3>")
        << Section::Additional << QStringLiteral("Text12345&|<abcdefgh\nabcdefgh>|x");
    // Values are not trimmed, and one made only of blanks is not an empty value.
    QTest::newRow("blanks survive") << inRoot("<POS3><P1> Text1 </P1><P2>   </P2></POS3>") << Section::Additional
                                    << QStringLiteral(" Text1 |   ");
    // Each field gets exactly its own values: an empty dictionary stays empty, never the one before.
    QTest::newRow("empty dictionary is empty and ends the section")
        << inRoot("<POS2><P1>A</P1><P2>a</P2><P3>Да</P3><P4>B</P4><P5>b</P5><P6/><P7>C</P7><P8>c</P8><P9>Нет</P9></POS2>")
        << Section::MainForm << QStringLiteral("A|a|Да\nB|b|");
    // A missing value is empty: it never takes the value of another child.
    QTest::newRow("missing value is empty") << inRoot("<POS2><P1>A</P1><P2>a</P2></POS2>") << Section::MainForm
                                            << QStringLiteral("A|a|");
    // The number in the name places a value, not its position: P4 and P3 stand in reverse and
    // still give "B|b". The second P1 is ignored, so X appears nowhere.
    QTest::newRow("first child of a name wins, wherever it stands")
        << inRoot("<POS3><P2>a</P2><P1>A</P1><P1>X</P1><P4>b</P4><P3>B</P3></POS3>") << Section::Additional
        << QStringLiteral("A|a\nB|b");
    // A second POS3 is not joined to the first, so field B is missing from the list.
    QTest::newRow("only the first section element")
        << inRoot("<POS3><P1>A</P1><P2/></POS3><POS3><P1>B</P1><P2>b</P2></POS3>") << Section::Additional
        << QStringLiteral("A|");
    // A missing code hides the field but does not end the section, because its last value, x, is
    // not empty. B behind it is still listed.
    QTest::newRow("a field without a code is read but not listed")
        << inRoot("<POS3><P1/><P2>x</P2><P3>B</P3><P4>b</P4></POS3>") << Section::Additional << QStringLiteral("B|b");
    QTest::newRow("journal marker never listed") << inRoot("<POS1><P1>1</P1><P2>A</P2><P3>a</P3></POS1>")
                                                 << Section::Journal << QStringLiteral("A|a");
    // P01 is not taken for P1, so the only field has a name but no code and is left out.
    QTest::newRow("leading zero is another name") << inRoot("<POS3><P01>A</P01><P2>a</P2></POS3>")
                                                  << Section::Additional << QString();
}

void TestConfigurationFile::sections()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Section, section);
    QFETCH(QString, listed);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QCOMPARE(describe(file.listedFields(section), section), listed);
    // Reading twice gives the same: nothing of one reading leaks into the next.
    QCOMPARE(describe(file.listedFields(section), section), listed);
}

void TestConfigurationFile::carriedFields_data()
{
    // "fields" states everything section() returns, "listed" counts what listedFields() returns,
    // and "behindEnd" counts the fields after the one that ended the section.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("behindEnd");
    // Field 1 has no code, which lowers "listed" to 1. Field 2 ends the section by its empty name,
    // and as nothing follows it, behindEnd is 0.
    QTest::newRow("empty values kept") << inRoot("<POS3><P1/><P2>x</P2><P3>B</P3><P4/></POS3>") << Section::Additional
                                       << QStringLiteral("|x\nB|") << 1 << 0;
    // The all-empty field ends the section and is not itself counted as behind the end; only C is.
    QTest::newRow("fields behind an all-empty field") << inRoot("<POS3><P1>A</P1><P2>a</P2><P3/><P4/><P5>C</P5><P6>c</P6></POS3>")
                                                      << Section::Additional << QStringLiteral("A|a\n|\nC|c") << 1 << 1;
    // The first field ends the section by its empty name but is listed all the same, since it has
    // a code. Only the second field is behind the end.
    QTest::newRow("fields behind an empty last value")
        << inRoot("<POS1><P1>1</P1><P2>c1</P2><P3/><P4>c2</P4><P5>n2</P5></POS1>") << Section::Journal
        << QStringLiteral("c1|\nc2|n2") << 1 << 1;
    // With three values a field, P8 is the second value of the third field: (8 - 1) / 3 is 2,
    // remainder 1. P4 to P7 are filled in as empty, and the second field so made ends the section.
    QTest::newRow("missing values inside the range are empty")
        << inRoot("<POS2><P1>A</P1><P2>a</P2><P3>Да</P3><P8>h</P8></POS2>") << Section::MainForm
        << QStringLiteral("A|a|Да\n||\n|h|") << 1 << 1;
    // P7 belongs to the fourth field, as (7 - 1) / 2 is 3. The second field ends the section, and
    // both fields after it count as behind the end, the empty third one too.
    QTest::newRow("up to the highest number, wherever it stands")
        << inRoot("<POS3><P7>g</P7><P1>A</P1><P2>a</P2></POS3>") << Section::Additional
        << QStringLiteral("A|a\n|\n|\ng|") << 1 << 2;
    // A few bytes must not make millions of empty fields: a number beyond twice the section's
    // value elements and 1000 stands behind the end.
    QTest::newRow("far number stands behind the end")
        << inRoot("<POS3><P1>A</P1><P2>a</P2><P99999999>z</P99999999><P100000000>y</P100000000></POS3>")
        << Section::Additional << QStringLiteral("A|a") << 1 << 1;
    // Four value elements: up to P1008 counts.
    QTest::newRow("number at the limit counts")
        << inRoot("<POS3><P1>A</P1><P2>a</P2><P3/><P1008>z</P1008></POS3>") << Section::Additional
        << QStringLiteral("A|a\n") + QStringLiteral("|\n").repeated(502) + QStringLiteral("|z") << 1 << 502;
    // With four value elements the limit is 2 * 4 + 1000 = 1008. P1009 therefore makes no fields
    // up to its number, but it still adds one to behindEnd.
    QTest::newRow("one beyond the limit stands behind the end")
        << inRoot("<POS3><P1>A</P1><P2>a</P2><P3/><P1009>z</P1009></POS3>") << Section::Additional
        << QStringLiteral("A|a\n|") << 1 << 1;
    // Equal texts in code and name must remain two values.
    QTest::newRow("code equal to name") << inRoot("<POS1><P1>1</P1><P2>X</P2><P3>X</P3></POS1>") << Section::Journal
                                        << QStringLiteral("X|X") << 1 << 0;
}

void TestConfigurationFile::carriedFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Section, section);
    QFETCH(QString, fields);
    QFETCH(int, listed);
    QFETCH(int, behindEnd);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    // The content and the list come from the same file object, so the row also checks that the two
    // views agree on where the section ends.
    const SectionContent content = file.section(section);
    QCOMPARE(describe(content.fields, section), fields);
    QCOMPARE(content.behindEnd, behindEnd);
    QCOMPARE(file.listedFields(section).size(), listed);
}

void TestConfigurationFile::parseError_data()
{
    // Lines and columns count from 1, and a column counts characters of the decoded text, not
    // bytes. A byte-order mark takes no column.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("malformed");
    QTest::addColumn<XmlParseStatus>("status");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("reason");
    // The place is where the broken markup starts, not where the parser gave up.
    QTest::newRow("end tag of another name") << inRoot("<POS3>\r\n<P1>A</P2>\r\n</POS3>") << true
                                             << XmlParseStatus::EndTagMismatch << 3 << 6
                                             << QByteArray("Start-end tags mismatch");
    // The end tag follows 4 characters of markup and 3 letters, so it is at column 8. Counted in
    // UTF-16 bytes it would be far to the right.
    QTest::newRow("columns count characters of a UTF-16 file")
        << utf16WithMark(inRoot("<POS3>\r\n<P1>Имя</P2>\r\n</POS3>")) << true << XmlParseStatus::EndTagMismatch
        << 3 << 8 << QByteArray("Start-end tags mismatch");
    // The end tag lacks its '>', and the place is the tag's own '<', not the next line where the
    // '>' is missed.
    QTest::newRow("end tag cut short") << inRoot("<POS3>\r\n<P1>A</P1\r\n</POS3>") << true
                                       << XmlParseStatus::BadEndTag << 3 << 6
                                       << QByteArray("Error parsing end element tag");
    // A text that ends inside elements names the innermost one that is still open.
    QTest::newRow("root never closed") << QByteArray("<ZIRErire>\n<POS1>") << true << XmlParseStatus::UnclosedElement
                                       << 2 << 1 << QByteArray("Element is not closed");
    // P1 is the element left open, but the place is the end tag that does not fit it: 2 blanks, 4
    // characters of tag and 5 of text put it at column 12.
    QTest::newRow("value never closed") << QByteArray("<ZIRErire>\n<POS1>\n  <P1>Text1</POS1></ZIRErire>") << true
                                        << XmlParseStatus::EndTagMismatch << 3 << 12
                                        << QByteArray("Start-end tags mismatch");
    // The value lacks its quotes. The place is the start of the element, not the attribute at
    // column 11.
    QTest::newRow("bad attribute") << QByteArray("<ZIRErire a=b/>") << true << XmlParseStatus::BadAttribute << 1 << 1
                                   << QByteArray("Error parsing element attribute");
    // The tag P1 runs into the '<' of the root's end tag that inRoot appends.
    QTest::newRow("bad start tag") << inRoot("<POS1>\r\n<P1 ") << true << XmlParseStatus::BadStartTag << 3 << 1
                                   << QByteArray("Error parsing start element tag");
    QTest::newRow("unclosed comment before the root") << QByteArray("<!-- x\n<ZIRErire/>") << true
                                                      << XmlParseStatus::BadComment << 1 << 1
                                                      << QByteArray("Error parsing comment");
    // The CDATA section starts behind 17 characters of root tag and text, 6 of POS1 and 4 of P1,
    // which makes column 28.
    QTest::newRow("unclosed CDATA") << inRoot("<POS1><P1><![CDATA[x</P1></POS1>") << true << XmlParseStatus::BadCdata
                                    << 2 << 28 << QByteArray("Error parsing CDATA section");
    QTest::newRow("unclosed processing instruction") << inRoot("<POS1><?pi x</POS1>") << true
                                                     << XmlParseStatus::BadProcessingInstruction << 2 << 24
                                                     << QByteArray("Error parsing document declaration/processing instruction");
    QTest::newRow("a '<' that starts nothing") << inRoot("<POS1>< </POS1>") << true
                                              << XmlParseStatus::UnrecognizedTag << 2 << 24
                                              << QByteArray("Could not determine tag type");
    // Texts of some megabytes are parsed in a copy of another kind: it must hold the same bytes.
    QByteArray large = inRoot("<POS3>\r\n<P1>@</P2>\r\n</POS3>");
    // Only the one '@' is replaced, so the end tag moves to column 4 + 3 * 2^20 + 1. A copy that
    // lost or added a byte would shift it.
    large.replace('@', QByteArray(3 << 20, 'x'));
    QTest::newRow("end tag of another name far into a large text")
        << large << true << XmlParseStatus::EndTagMismatch << 3 << 5 + (3 << 20)
        << QByteArray("Start-end tags mismatch");
    // With no markup to point at, the place is the one behind the last character: three letters,
    // column 4.
    QTest::newRow("text only") << QByteArray("abc") << true << XmlParseStatus::NoRoot << 1 << 4
                               << QByteArray("No document element found");
    // A zero byte inside the root leaves a text that is not well-formed.
    QByteArray cut = exampleFile();
    cut[100] = '\0';
    // Markup that a zero byte cuts off is told as the zero byte, at its place.
    QTest::newRow("zero byte between elements") << cut << true << XmlParseStatus::ZeroByte << 5 << 1
        << QByteArray("zero byte: the text ends here, inside its markup (Element is not closed)");
    QByteArray inTag = exampleFile();
    inTag[74] = '\0'; // <P|1>
    // The status becomes ZeroByte whatever markup is cut, while the parser's own reason is kept in
    // the brackets.
    QTest::newRow("zero byte in an element's tag") << inTag << true << XmlParseStatus::ZeroByte << 3 << 3
        << QByteArray("zero byte: the text ends here, inside its markup (Error parsing start element tag)");
    QByteArray inEndTag = exampleFile();
    // The end tag is now read as "P", which does not match P1, hence a mismatch in the brackets
    // instead of a tag cut short.
    inEndTag[80] = '\0'; // <P1>1</P|1>
    QTest::newRow("zero byte in an end tag") << inEndTag << true << XmlParseStatus::ZeroByte << 3 << 9
        << QByteArray("zero byte: the text ends here, inside its markup (Start-end tags mismatch)");
    QByteArray inValue = exampleFile();
    inValue[106] = '\0'; // <P3>Фа|милия</P3>
    QTest::newRow("zero byte in a value") << inValue << true << XmlParseStatus::ZeroByte << 5 << 7
        << QByteArray("zero byte: the text ends here, inside its markup (Element is not closed)");
    // The 106 bytes end behind the second letter of the first Journal name. The zero unit follows,
    // then one more letter, so there is text behind the cut. The explicit length 4 is needed
    // because the literal itself begins with zero bytes.
    QTest::newRow("zero byte in a UTF-16 value, columns in characters")
        << utf16WithMark(exampleFile().first(106)) + QByteArray("\0\0\x30\x04", 4) << true << XmlParseStatus::ZeroByte
        << 5 << 7 << QByteArray("zero byte: the text ends here, inside its markup (Element is not closed)");
    QTest::newRow("zero byte in a UTF-16 big-endian value")
        << utf16BigEndianWithMark(exampleFile().first(106)) + QByteArray("\0\0\x04\x30", 4) << true
        << XmlParseStatus::ZeroByte << 5 << 7
        << QByteArray("zero byte: the text ends here, inside its markup (Element is not closed)");
    // The cut is at 101 instead of 106: "UTF-8" is 7 bytes shorter than "windows-1251", and the
    // two letters before the cut take one byte more each. The column stays 7.
    QTest::newRow("zero byte in a UTF-8 value, columns in characters")
        << utf8Example("encoding=\"UTF-8\"").first(101) + QByteArray("\0\xd0\xb0", 3) << true
        << XmlParseStatus::ZeroByte << 5 << 7
        << QByteArray("zero byte: the text ends here, inside its markup (Element is not closed)");
    // A break before the zero byte is a break of its own.
    QTest::newRow("zero byte behind a break of its own")
        << QByteArray(exampleFile()).replace("<P2>\xd1\xf3\xec\xec\xe0</P2>", "<P2>x</P3>") + QByteArray("\0tail", 5)
        << true << XmlParseStatus::EndTagMismatch << 11 << 6 << QByteArray("Start-end tags mismatch");
    // Bytes that are not UTF-8 where the text says it is, at the place of the first.
    QTest::newRow("declared utf-8 over code page 1251 bytes")
        << QByteArray(exampleFile()).replace("windows-1251", "UTF-8") << true << XmlParseStatus::NotUtf8 << 5 << 5
        << QByteArray("byte that is not UTF-8 in a text declared UTF-8");
    // The valid two-byte letter counts as one character, so the lone lead byte behind it is the
    // fifth.
    QTest::newRow("utf-8 mark, a sequence cut short, columns in characters")
        << QByteArray("\xEF\xBB\xBF<r>\xd0\xb8\xd0</r>") << true << XmlParseStatus::NotUtf8 << 1 << 5
        << QByteArray("byte that is not UTF-8 in a text marked as UTF-8 by its byte-order mark");
    // C0 AF is '/' spelled in two bytes. UTF-8 permits only the shortest form, so the first of the
    // two is reported.
    QTest::newRow("utf-8 mark, an overlong form") << QByteArray("\xEF\xBB\xBF<r>\n\xc0\xaf</r>") << true
        << XmlParseStatus::NotUtf8 << 2 << 1 << QByteArray("byte that is not UTF-8 in a text marked as UTF-8 by its byte-order mark");
    // These three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("utf-8 mark, a surrogate") << QByteArray("\xEF\xBB\xBF<r>\xed\xa0\x80</r>") << true
        << XmlParseStatus::NotUtf8 << 1 << 4 << QByteArray("byte that is not UTF-8 in a text marked as UTF-8 by its byte-order mark");
    QTest::newRow("utf-8 mark, beyond U+10FFFF") << QByteArray("\xEF\xBB\xBF<r>\xf4\x90\x80\x80</r>") << true
        << XmlParseStatus::NotUtf8 << 1 << 4 << QByteArray("byte that is not UTF-8 in a text marked as UTF-8 by its byte-order mark");
    // Valid UTF-8 goes on to the parser, and its error is still placed in characters: three for
    // the tag and three letters, so column 7 and not 10.
    QTest::newRow("utf-8 markup broken, columns in characters")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\xd0\x98\xd0\xbc\xd1\x8f</x>") << true
        << XmlParseStatus::EndTagMismatch << 2 << 7 << QByteArray("Start-end tags mismatch");
    // No bytes at all is accepted, unlike text without a root. The status, place and reason of
    // such rows are placeholders that parseError does not compare.
    QTest::newRow("empty file is a new configuration") << QByteArray() << false << XmlParseStatus::WellFormed << 1
                                                       << 1 << QByteArray();
    // The text ends at its first zero byte, so this file reads as empty and is accepted like one.
    QTest::newRow("zero bytes only") << QByteArray(64, '\0') << false << XmlParseStatus::WellFormed << 1 << 1
                                     << QByteArray();
    QTest::newRow("text behind the root is not read") << exampleFile() + "<<junk" << false
                                                      << XmlParseStatus::WellFormed << 1 << 1 << QByteArray();
    // Two megabytes of '<' would be broken markup if the reader went on behind the root's end tag.
    QTest::newRow("large text behind the root is not read") << exampleFile() + QByteArray(2 << 20, '<') << false
                                                            << XmlParseStatus::WellFormed << 1 << 1 << QByteArray();
}

void TestConfigurationFile::parseError()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, malformed);
    QFETCH(XmlParseStatus, status);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QByteArray, reason);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QCOMPARE(file.isMalformed(), malformed);
    // Leaves the slot for this row only; the place and reason have a meaning only for a malformed
    // file.
    if (!malformed)
        return;
    QCOMPARE(file.errorReason(), reason);
    QCOMPARE(file.errorStatus(), status);
    QCOMPARE(file.errorPlace().line, line);
    QCOMPARE(file.errorPlace().column, column);
}

// What a save cannot write back of the text: characters turned into '?', text behind a zero.
void TestConfigurationFile::losses_data()
{
    // The offsets in both offset columns count characters of the decoded code page 1251 text, not
    // bytes of the file. A behindZero of -1 says there is no text behind a zero.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Offsets>("replaced");
    QTest::addColumn<QVector<uint>>("characters");
    QTest::addColumn<qsizetype>("behindZero");
    QTest::newRow("code page 1251 text") << exampleFile() << Offsets{} << QVector<uint>{} << qsizetype(-1);
    // a, U+4E2D, '?', a surrogate pair (one character), b
    QTest::newRow("utf-16 outside code page 1251")
        << QByteArray("\xFF\xFE" "a\0\x2d\x4e?\0\x3d\xd8\x00\xde" "b\0", 14) << Offsets{1, 3}
        << QVector<uint>{0x4E2D, 0x1F600} << qsizetype(-1);
    // The value is the offset of the first zero, 4, not that of the x behind it.
    QTest::newRow("text behind a zero byte") << QByteArray("<r/>\0\0x", 7) << Offsets{} << QVector<uint>{} << qsizetype(4);
    QTest::newRow("only zeros behind") << QByteArray("<r/>\0\0", 6) << Offsets{} << QVector<uint>{} << qsizetype(-1);
    // The unit behind the mark is character 0 and the zero unit is character 1, although it begins
    // at byte 4 of the file.
    QTest::newRow("utf-16 text behind a zero unit") << QByteArray("\xFF\xFE" "a\0\0\0b\0", 8) << Offsets{}
                                                    << QVector<uint>{} << qsizetype(1);
    // The '?' at offset 2 is in the source itself and must not be told as replaced. The literals
    // are split because a following letter such as 'a' or 'b' would otherwise be read as part of
    // the hex escape.
    QTest::newRow("utf-16 big-endian outside code page 1251")
        << QByteArray("\xFE\xFF" "\0a\x4e\x2d\0?\xd8\x3d\xde\x00" "\0b", 14) << Offsets{1, 3}
        << QVector<uint>{0x4E2D, 0x1F600} << qsizetype(-1);
    QTest::newRow("utf-16 big-endian text behind a zero unit") << QByteArray("\xFE\xFF" "\0a\0\0\0b", 8) << Offsets{}
                                                               << QVector<uint>{} << qsizetype(1);
    // a, U+4E2D, '?', U+1F600 (one character), b, the sign of a rouble (in code page 1251 since none)
    QTest::newRow("utf-8 outside code page 1251")
        << QByteArray("\xEF\xBB\xBF" "a\xe4\xb8\xad?\xf0\x9f\x98\x80" "b\xe2\x82\xbd") << Offsets{1, 3, 5}
        << QVector<uint>{0x4E2D, 0x1F600, 0x20BD} << qsizetype(-1);
    QTest::newRow("utf-8 text behind a zero byte") << QByteArray("\xEF\xBB\xBF" "\xd0\xb0\0\0b", 8) << Offsets{}
                                                   << QVector<uint>{} << qsizetype(1);
}

void TestConfigurationFile::losses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Offsets, replaced);
    QFETCH(QVector<uint>, characters);
    QFETCH(qsizetype, behindZero);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    Offsets offsets;
    QVector<uint> found;
    // Split into two lists so that QCOMPARE can hold each against its column; the order must be
    // that of the text.
    for (const ReplacedCharacter &c : file.replacedCharacters()) {
        offsets.append(c.offset);
        found.append(uint(c.character));
    }
    QCOMPARE(offsets, replaced);
    QCOMPARE(found, characters);
    QCOMPARE(file.textBehindZeroAt(), behindZero);
}

void TestConfigurationFile::journalMarker()
{
    // The marker is found by its number even when it stands behind P2, and it is kept as read, not
    // turned into 1.
    QCOMPARE(ConfigurationFile::fromBytes(inRoot("<POS1><P2>A</P2><P1>7</P1><P3>a</P3></POS1>")).section(Section::Journal).marker,
             QByteArray("7"));
    // A missing marker reads as empty.
    QCOMPARE(ConfigurationFile::fromBytes(inRoot("<POS1><P2>A</P2></POS1>")).section(Section::Journal).marker, QByteArray());
}

void TestConfigurationFile::text_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("cutShort");
    QByteArray hundred(100, 'x');
    // A file counts as cut short when its text ends before half its size less 20. Here that is 10
    // < 100 / 2 - 20 = 30.
    hundred[10] = '\0';
    QTest::newRow("zero byte at 10 of 100") << hundred << QByteArray(10, 'x') << true;
    QByteArray short41(41, 'x');
    // At 41 bytes the limit is 41 / 2 - 20 = 0 in whole numbers, and no length is below that, not
    // even an empty text.
    short41[0] = '\0';
    QTest::newRow("under 42 bytes never cut short") << short41 << QByteArray() << false;
    QByteArray edge(60, 'x');
    edge[10] = '\0';
    QTest::newRow("exactly at the limit") << edge << QByteArray(10, 'x') << false; // 10 < 60/2-20 is false
    // Every second byte stays zero. Without a mark the text is taken byte by byte and ends after
    // "<": 1 is below 46 / 2 - 20 = 3, so the file counts as cut short.
    QByteArray utf16(46, '\0');
    for (int i = 0; i < utf16.size(); i += 2)
        utf16[i] = i < 8 ? "<r/>"[i / 2] : ' ';
    QTest::newRow("utf-16 without mark") << utf16 << QByteArray("<") << true;
    // U+0436 and U+20AC have places in code page 1251, E6 and 88. The surrogate pair has none and
    // becomes a single '?', not two.
    QTest::newRow("utf-16 with mark, unmappable to ?")
        << QByteArray("\xFF\xFE" "a\0\x36\x04\x3d\xd8\x00\xde" "\xac\x20", 12) << QByteArray("a\xe6?\x88") << false;
    QTest::newRow("utf-16 with mark up to zero unit") << QByteArray("\xFF\xFE" "a\0\0\0b\0", 8) << QByteArray("a") << false;
    // The lone last byte is read as the low half of a unit, so b is not lost.
    QTest::newRow("utf-16 odd last byte") << QByteArray("\xFF\xFE" "a\0b", 5) << QByteArray("ab") << false;
    QTest::newRow("mark alone") << QByteArray("\xFF\xFE") << QByteArray() << false;
    // The order of the mark decides: the same units the other way round.
    QTest::newRow("utf-16 big-endian, unmappable to ?")
        << QByteArray("\xFE\xFF" "\0a\x04\x36\xd8\x3d\xde\x00" "\x20\xac", 12) << QByteArray("a\xe6?\x88") << false;
    QTest::newRow("utf-16 big-endian up to zero unit") << QByteArray("\xFE\xFF" "\0a\0\0\0b", 8) << QByteArray("a") << false;
    // In this order the lone byte is a high half, and being zero it gives no character.
    QTest::newRow("utf-16 big-endian odd last byte") << QByteArray("\xFE\xFF" "\0a\0", 5) << QByteArray("a") << false;
    QTest::newRow("big-endian mark alone") << QByteArray("\xFE\xFF") << QByteArray() << false;
    // 104 bytes put the limit at 32, and the text ends right behind its first letter.
    QTest::newRow("big-endian mark, cut short") << "\xFE\xFF" + QByteArray("\0a", 2) + QByteArray(100, '\0')
                                                << QByteArray("a") << true;
    QTest::newRow("all zero bytes") << QByteArray(4096, '\0') << QByteArray() << true;
    // Only the encoding of the letters changes. The declaration is text like any other, so the
    // result still says UTF-8 although its bytes are code page 1251.
    QTest::newRow("declared utf-8 into code page 1251")
        << utf8Example("encoding=\"UTF-8\"") << QByteArray(exampleFile()).replace("windows-1251", "UTF-8") << false;
    QTest::newRow("utf-8 mark into code page 1251") << utf8Example(nullptr) << exampleFile() << false;
    // These two bytes would be one letter in UTF-8. The declaration decides, not what the bytes
    // look like, so they stay two characters.
    const QByteArray utf8Bytes = QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xd0\xa1</r>");
    QTest::newRow("declared windows-1251 stays byte for byte") << utf8Bytes << utf8Bytes << false;
    const QByteArray notDeclaration = QByteArray("<r encoding=\"UTF-8\">\xd1</r>");
    QTest::newRow("an attribute is no declaration") << notDeclaration << notDeclaration << false;
    // The name merely begins with "xml". Taking it for the declaration would make the byte D1 an
    // error or another letter.
    const QByteArray otherInstruction = QByteArray("<?xml-model encoding=\"UTF-8\"?><r>\xd1</r>");
    QTest::newRow("a processing instruction is no declaration") << otherInstruction << otherInstruction << false;
    QTest::newRow("utf-8 mark alone") << QByteArray("\xEF\xBB\xBF") << QByteArray() << false;
    // Two bytes a letter are no cut: the zero byte's place in the bytes is what counts.
    QByteArray cyrillic = QString(60, QChar(0x0416)).toUtf8();
    QTest::newRow("utf-8 of two bytes a letter is not cut short")
        << "\xEF\xBB\xBF" + cyrillic << QByteArray(60, '\xc6') << false;
    // Ten letters in 20 bytes are followed by 100 zero bytes. With the mark that is 123 bytes and
    // a limit of 41, well behind the first zero.
    QTest::newRow("utf-8 cut short by a zero byte") << "\xEF\xBB\xBF" + cyrillic.first(20) + QByteArray(100, '\0')
                                                     << QByteArray(10, '\xc6') << true;
}

void TestConfigurationFile::text()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(bool, cutShort);
    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QCOMPARE(file.text(), text);
    QCOMPARE(file.isCutShort(), cutShort);
}

void TestConfigurationFile::unreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
}

// Never a hang: a FIFO without a writer must not be opened.
void TestConfigurationFile::unreadable()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // For the kind "missing" nothing is created at this path, so load meets no file at all.
    QString path = dir.filePath(QStringLiteral("x.xml"));
    if (kind == u"folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == u"fifo") {
        ORVANTA_SKIP_WITHOUT(Facility::Fifo);
        QVERIFY(makeFifo(path));
    } else if (kind == u"device") {
        ORVANTA_SKIP_WITHOUT(Facility::EndlessDevice);
        path = endlessDevice();
    }
    // Uses load, not fromBytes, because the failures come from opening the path. The object
    // returned must still be usable: it names the path in its message and lists no fields.
    const ConfigurationFile file = ConfigurationFile::load(path);
    QVERIFY(!file.isReadable());
    QVERIFY(file.errorString().contains(path));
    QVERIFY(file.listedFields(Section::MainForm).isEmpty());
}

// The values are looked up by number, not searched for again from the first child.
void TestConfigurationFile::largeSection()
{
    // Makes 600,000 value elements. A search from the first child for each value would take about
    // 180 billion steps, so the test would in effect not end.
    const int count = 200000;
    QByteArray text = "<ZIRErire><POS2>";
    for (int f = 0; f < count; ++f) {
        // Field f has the numbers 3f + 1 to 3f + 3, and all three hold "v" and f. The last field,
        // 199999, must therefore have the dictionary v199999.
        for (int j = 1; j <= 3; ++j)
            text.append("<P").append(QByteArray::number(3 * f + j)).append(">v").append(QByteArray::number(f)).append("</P")
                .append(QByteArray::number(3 * f + j)).append(">\r\n");
    }
    text.append("</POS2></ZIRErire>");
    const SectionRows rows = ConfigurationFile::fromBytes(text).listedFields(Section::MainForm);
    QCOMPARE(rows.size(), count);
    QCOMPARE(rows.last().dictionary, QByteArray("v199999"));
}

// Rows are copies of their own, ended by a zero byte as Qt promises, that neither point into
// the bytes they were read from nor keep them: bytes given without a copy may go as soon as the
// rows are read (AddressSanitizer tells a use after free).
void TestConfigurationFile::rowsOutliveTheirBytes()
{
    SectionRows rows;
    QByteArray marker;
    {
        // Allocated by hand so that the bytes can be freed at a chosen moment. One value holds an
        // entity and the others do not, so decoded values and those that stand in the source as
        // they are both get checked.
        auto *buffer = new QByteArray(inRoot("<POS1><P1>7</P1><P2>Text1</P2><P3>a&amp;b</P3><P4>Text2</P4><P5>n</P5></POS1>"));
        // fromRawData makes no copy: the array refers to the buffer, which must live for as long
        // as the file is read from.
        const ConfigurationFile file = ConfigurationFile::fromBytes(QByteArray::fromRawData(buffer->constData(), buffer->size()));
        rows = file.listedFields(Section::Journal);
        marker = file.section(Section::Journal).marker;
        for (const FieldRow &row : rows) {
            for (const QByteArray *value : {&row.dataCode, &row.name}) {
                // The range is half open, from the buffer's first byte up to but not including its
                // end.
                const bool inside = value->constData() >= buffer->constData()
                        && value->constData() < buffer->constData() + buffer->size();
                QVERIFY(!inside);
            }
        }
        // From here on the file object refers to freed bytes and must not be read. Only rows and
        // marker, declared outside this block, are used afterwards.
        delete buffer;
    }
    QCOMPARE(describe(rows, Section::Journal), QStringLiteral("Text1|a&b\nText2|n"));
    QCOMPARE(marker, QByteArray("7"));
    for (const FieldRow &row : rows) {
        // Reads the byte just behind the value. A value that was only a view of the source would
        // have the '<' of its end tag there.
        QCOMPARE(row.dataCode.constData()[row.dataCode.size()], '\0');
        QCOMPARE(row.name.constData()[row.name.size()], '\0');
    }
}

// P1005 first is beyond the limit of one element so far, but within that of the whole section
// (11 elements: 1022): it counts, and as the first of its number it is the value.
void TestConfigurationFile::earlyNumberWaitsForTheCount()
{
    // When P1005 is met, one element has been seen and the limit would be 2 * 1 + 1000 = 1002. The
    // choice must wait for all 11 elements; P1023 is beyond 1022 even then.
    const ConfigurationFile file = ConfigurationFile::fromBytes(inRoot(
            "<POS3><P1005>early</P1005><P1>A</P1><P2>a</P2><P3>B</P3><P4>b</P4><P5>C</P5><P6>c</P6>"
            "<P7>D</P7><P8>d</P8><P1005>late</P1005><P1023>far</P1023></POS3>"));
    const SectionContent content = file.section(Section::Additional);
    // P1005 is the first value of field 503, since (1005 - 1) / 2 = 502 fields stand before it.
    QCOMPARE(content.fields.size(), 503);
    QCOMPARE(content.fields.last().dataCode, QByteArray("early"));
    QCOMPARE(content.beyondReach, 1);
    // Of 503 fields, 4 are listed and the empty fifth ends the section, which leaves 498. The last
    // 1 is P1023, beyond the reach but still behind the end.
    QCOMPARE(content.behindEnd, 503 - 4 - 1 + 1);
    QCOMPARE(file.listedFields(Section::Additional).size(), 4);
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file is included
// below because the class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestConfigurationFile)
#include "tst_configurationfile.moc"
