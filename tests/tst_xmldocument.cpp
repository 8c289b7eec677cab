/*
 * Checks a forward-only XML reader that works by position: a text is set, an element is found,
 * then the position moves among its children, into them or back out. Two tables feed short texts
 * through that path, one for the data of a child and one for what counts as well formed. The
 * remaining tests walk the same text in different ways and require equal results, then cover how
 * long returned data stays valid and very deep nesting. Each test makes its own XmlDocument, so no
 * position carries over from one to the next.
 */
#include "testutil.h"
#include "xmldocument.h"

#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot named without that ending.
class TestXmlDocument : public QObject
{
    Q_OBJECT

private slots:
    void data_data();
    void data();
    void parse_data();
    void parse();
    void navigation();
    void childSearchGoesForwardOnly();
    void forEachChildAsTheStepwiseWalk();
    void contentWalkTellsDecoding();
    void dataOutlivesItsText();
    void deepNesting();
};

// The data of the first child of the root.
static QByteArray firstChildData(const QByteArray &text)
{
    // The results of these calls go unchecked, so a text that fails to parse shows up only as
    // wrong data in the caller's comparison. The order matters: findChildElement() searches inside
    // the element that findElement() made current.
    XmlDocument doc;
    doc.setDocument(text);
    doc.findElement();
    doc.findChildElement();
    return doc.childData();
}

void TestXmlDocument::data_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("<r><a>Text1</a></r>") << QByteArray("Text1");
    QTest::newRow("five entities") << QByteArray("<r><a>&lt;&amp;&gt;&apos;&quot;</a></r>") << QByteArray("<&>'\"");
    QTest::newRow("other ampersands kept") << QByteArray("<r><a>&#65; &nbsp; &amp x &</a></r>") << QByteArray("&#65; &nbsp; &amp x &");
    // Decoding is a single pass: &amp; becomes & and the result is not scanned again, so the &lt;
    // it forms with the following letters stays as text.
    QTest::newRow("entity written twice decodes once") << QByteArray("<r><a>&amp;lt;</a></r>") << QByteArray("&lt;");
    QTest::newRow("blanks kept") << QByteArray("<r><a> Text1 </a></r>") << QByteArray(" Text1 ");
    QTest::newRow("blanks only") << QByteArray("<r><a>   </a></r>") << QByteArray("   ");
    QTest::newRow("line ends kept") << QByteArray("<r><a>x\r\ny\n</a></r>") << QByteArray("x\r\ny\n");
    QTest::newRow("cdata raw") << QByteArray("<r><a><![CDATA[a&amp;<b>]]></a></r>") << QByteArray("a&amp;<b>");
    // The blank before the section makes the whole content plain text, so the CDATA markers come
    // back as part of the data.
    QTest::newRow("cdata not first is text") << QByteArray("<r><a> <![CDATA[x]]></a></r>") << QByteArray(" <![CDATA[x]]>");
    QTest::newRow("code page 1251 bytes") << cp("<r><a>Дата</a></r>") << cp("Дата");
    QTest::newRow("empty element") << QByteArray("<r><a/></r>") << QByteArray();
    QTest::newRow("empty pair") << QByteArray("<r><a></a></r>") << QByteArray();
    // An element that holds child elements has no data of its own; even the x before the inner
    // element is not returned.
    QTest::newRow("has child elements") << QByteArray("<r><a>x<b>y</b></a></r>") << QByteArray();
}

void TestXmlDocument::data()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(firstChildData(text), expected);
}

void TestXmlDocument::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QByteArray>("rootName");
    QTest::newRow("declaration") << QByteArray("<?xml version=\"1.0\"?>\r\n<r/>") << true << QByteArray("r");
    QTest::newRow("text before root") << QByteArray("garbage > here <!-- c --><?pi x?><r>1</r>") << true << QByteArray("r");
    QTest::newRow("cdata before root") << QByteArray("<![CDATA[<x>]]><r/>") << true << QByteArray("r");
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE r [<!ENTITY e \"<>\">]><r/>") << true << QByteArray("r");
    // Parsing ends with the root's end tag, so the stray markup behind it does not make the text
    // malformed.
    QTest::newRow("garbage after root") << QByteArray("<r><a>1</a></r>\r\n<<</x>&junk") << true << QByteArray("r");
    QTest::newRow("second root ignored") << QByteArray("<r/><s/>") << true << QByteArray("r");
    // A > or /> inside a quoted value must not end the tag; otherwise the root would close before
    // its child.
    QTest::newRow("attributes with >") << QByteArray("<r a=\"x>y\" b='/>'><c/></r>") << true << QByteArray("r");
    QTest::newRow("root of another name") << QByteArray("<Other><POS1/></Other>") << true << QByteArray("Other");
    QTest::newRow("mismatched end tag") << QByteArray("<r><a>1</b></r>") << false << QByteArray();
    QTest::newRow("unclosed root") << QByteArray("<r><a>1</a>") << false << QByteArray();
    QTest::newRow("unclosed tag") << QByteArray("<r><a") << false << QByteArray();
    QTest::newRow("lone end tag") << QByteArray("</r>") << false << QByteArray();
    QTest::newRow("no element") << QByteArray("just text") << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("bad attribute") << QByteArray("<r a=1/>") << false << QByteArray();
    QTest::newRow("unclosed comment in root") << QByteArray("<r><!-- </r>") << false << QByteArray();
}

void TestXmlDocument::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, wellFormed);
    QFETCH(QByteArray, rootName);
    XmlDocument doc;
    QCOMPARE(doc.setDocument(text), wellFormed);
    // The text is kept as given even when it is refused; only navigation is closed to a malformed
    // one.
    QCOMPARE(doc.document(), text);
    QCOMPARE(doc.findElement(), wellFormed);
    QCOMPARE(doc.elementName().toByteArray(), rootName);
    // The root is the only element at the top level, so a second search fails, also when another
    // element follows it as in the row with two roots.
    QCOMPARE(doc.findElement(), false);
}

void TestXmlDocument::navigation()
{
    XmlDocument doc;
    QVERIFY(doc.setDocument("<r>x<a>1</a><b><c>2</c></b><a>3</a></r>"));
    QVERIFY(!doc.intoElement()); // nothing current yet
    QCOMPARE(doc.childElementCount(), 0);
    QVERIFY(doc.findElement("r"));
    // With no child current, this steps inside r before its first element, so the next search
    // starts among r's children.
    QVERIFY(doc.intoElement());
    QVERIFY(doc.findElement("a"));
    QCOMPARE(doc.data(), QByteArray("1"));
    // The search goes on behind the current element and passes over b, so it reaches the a that
    // holds 3.
    QVERIFY(doc.findElement("a"));
    QCOMPARE(doc.data(), QByteArray("3"));
    QVERIFY(!doc.findElement("a"));
    QCOMPARE(doc.data(), QByteArray("3")); // a failed search keeps the position
    // This puts the position back before the root, which is why the root has to be found and
    // entered again.
    doc.resetPosition();
    QVERIFY(doc.findElement());
    QVERIFY(doc.intoElement());
    QVERIFY(doc.findElement("b"));
    QVERIFY(doc.findChildElement("c"));
    QCOMPARE(doc.childData(), QByteArray("2"));
    // With a child current, going in makes that child the current element: c is current without
    // another search.
    QVERIFY(doc.intoElement());
    QCOMPARE(doc.elementName(), QByteArrayView("c"));
    // Going out restores both levels of the position, b as the element and c as its current child.
    QVERIFY(doc.outOfElement());
    QCOMPARE(doc.elementName(), QByteArrayView("b"));
    QCOMPARE(doc.childName(), QByteArrayView("c"));
    QVERIFY(doc.outOfElement());
    QCOMPARE(doc.elementName(), QByteArrayView("r"));
    QVERIFY(!doc.outOfElement());
    QVERIFY(!doc.findElement("R")); // names are case-sensitive
}

void TestXmlDocument::childSearchGoesForwardOnly()
{
    XmlDocument doc;
    QVERIFY(doc.setDocument("<r><s><P2>b</P2><P1>a</P1><P3>c</P3></s></r>"));
    doc.findElement();
    doc.intoElement();
    QVERIFY(doc.findChildElement("P1")); // with no element current, the first one becomes current
    QCOMPARE(doc.elementName(), QByteArrayView("s"));
    QCOMPARE(doc.childData(), QByteArray("a"));
    // P2 stands before P1 in the text, so it is already behind the position. The failed search
    // leaves P1 current, and P3 can still be reached from there.
    QVERIFY(!doc.findChildElement("P2"));
    QCOMPARE(doc.childData(), QByteArray("a"));
    QVERIFY(doc.findChildElement("P3"));
}

// Every kind of child content, which the one-pass walk must give exactly as the position does.
void TestXmlDocument::forEachChildAsTheStepwiseWalk()
{
    XmlDocument doc;
    QVERIFY(doc.setDocument("<r><s>text<P1>a&amp;b</P1><!--c--><P2/><P3></P3><P4>x<!--<y>-->z</P4>"
                            "<?pi?><P5><![CDATA[<&>]]></P5><P6>1<n>2</n>3</P6><P7 k='>'>v&gt;</P7>"
                            "<P8>last</P8></s></r>"));
    QVERIFY(doc.findElement() && doc.intoElement() && doc.findElement("s"));
    QList<QPair<QByteArray, QByteArray>> stepwise;
    while (doc.findChildElement())
        stepwise.append({doc.childName().toByteArray(), doc.childContent().toByteArray()});
    // P1 to P8 count; the loose text, the comment, the processing instruction and the n nested in
    // P6 do not.
    QCOMPARE(stepwise.size(), 8);
    QCOMPARE(doc.childElementCount(), 8);
    QList<QPair<QByteArray, QByteArray>> walked;
    doc.forEachChild([&](QByteArrayView name, QByteArrayView content) {
        walked.append({name.toByteArray(), content.toByteArray()});
        // Returning true asks for the next child; returning false ends the walk.
        return true;
    });
    QCOMPARE(walked, stepwise);
    walked.clear();
    doc.forEachChild([&](QByteArrayView name, QByteArrayView content) {
        walked.append({name.toByteArray(), content.toByteArray()});
        return name != "P2";
    });
    // P2 is appended before the callback returns false, so the stopped walk holds P1 and P2.
    QCOMPARE(walked, stepwise.first(2));
    QList<QByteArray> names;
    doc.forEachChildName([&](QByteArrayView name) {
        names.append(name.toByteArray());
        return true;
    });
    // The sizes are compared first because the loop indexes both lists by the same number.
    QCOMPARE(names.size(), stepwise.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(names.at(i), stepwise.at(i).first);
}

// The walk's word on decoding is needsDecoding()'s wherever an '&' stands in the content and
// whatever follows its end tag: an '&' missed would leave an entity undecoded. Every length and
// place of an '&' up to 20 bytes, one child right after another, and the kinds of content of the
// stepwise walk.
void TestXmlDocument::contentWalkTellsDecoding()
{
    // The & in P7's attribute and the one behind P8 lie outside any child's content, so they must
    // not be reported for those children.
    QByteArray children = "text<P1>a&amp;b</P1><!--c--><P2/><P3></P3><P4>x<!--<y>-->z&amp;</P4><?pi?>"
                          "<P5><![CDATA[<&>]]></P5><P6>1<n>&amp;</n>3</P6><P7 k='&amp;>'>v</P7><P8>x</P8>&amp;";
    for (int length = 0; length <= 20; ++length) {
        // The value -1 stands for a child without an &. Length 0 gives just that one, and length 3
        // gives four: xxx, &xx, x&x and xx&.
        for (int at = -1; at < length; ++at) {
            QByteArray value(length, 'x');
            if (at >= 0)
                value[at] = '&';
            children += "<P>" + value + "</P>";
        }
    }
    XmlDocument doc;
    QVERIFY(doc.setDocument("<r><s>" + children + "</s></r>"));
    QVERIFY(doc.findElement() && doc.intoElement() && doc.findElement("s"));
    QList<QByteArray> stepwise;
    while (doc.findChildElement())
        stepwise.append(doc.childContent().toByteArray());
    QList<QByteArray> walked;
    int encoded = 0;
    doc.forEachChildContent([&](QByteArrayView, QByteArrayView content, bool needsDecoding) {
        walked.append(content.toByteArray());
        encoded += needsDecoding;
        if (needsDecoding != XmlDocument::needsDecoding(content))
            qWarning() << "told wrong for" << content;
        // A wrong answer stops the walk, which leaves walked shorter than stepwise and fails the
        // comparison below unless it came at the last child.
        return needsDecoding == XmlDocument::needsDecoding(content);
    });
    QCOMPARE(walked, stepwise);
    // A length n has n places for an &, so lengths 0 to 20 add 210 children to the first three,
    // 213 in all.
    QCOMPARE(encoded, 3 + 20 * 21 / 2); // P1, P4 and P5's CDATA, and one child per place of an '&'
    // Content that ends within the last eight bytes of the text.
    QVERIFY(doc.setDocument("<r>a&</r>"));
    QVERIFY(doc.findElement());
    // Just the four bytes of the end tag follow this content. The lone & starts no entity and is
    // kept.
    QCOMPARE(doc.data(), QByteArray("a&"));
}

// Data is a copy of its own, ended by a zero byte as Qt promises: it stays valid when the text
// it came from, given without a copy, is gone (AddressSanitizer tells a use after free).
void TestXmlDocument::dataOutlivesItsText()
{
    // Declared outside the block so that both outlive the buffer and the document. One takes the
    // path without entities, the other the decoding path.
    QByteArray data, decoded;
    {
        auto *buffer = new QByteArray("<r><P1>value</P1><P2>a&amp;b</P2>tail behind</r>");
        XmlDocument doc;
        // fromRawData() shares the buffer's bytes, so the document may be used only until the
        // buffer is deleted.
        QVERIFY(doc.setDocument(QByteArray::fromRawData(buffer->constData(), buffer->size())));
        QVERIFY(doc.findElement() && doc.findChildElement("P1"));
        data = doc.childData();
        QVERIFY(doc.findChildElement("P2"));
        decoded = doc.childData();
        delete buffer;
    }
    QCOMPARE(data, QByteArray("value"));
    // In the buffer the byte behind value is the < of the end tag, so a mere view of the text
    // would not end in zero.
    QCOMPARE(data.constData()[data.size()], '\0');
    QCOMPARE(decoded, QByteArray("a&b"));
    QCOMPARE(decoded.constData()[decoded.size()], '\0');
}

void TestXmlDocument::deepNesting()
{
    // Deep enough that a parser recursing once per level would risk running out of stack.
    const int depth = 100000;
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text.append("<a>");
    text.append("x");
    for (int i = 0; i < depth; ++i)
        text.append("</a>");
    XmlDocument doc;
    QVERIFY(doc.setDocument(text));
    QVERIFY(doc.findElement());
    // The outermost element is already current, so 99,999 descents reach the innermost one, which
    // holds the x.
    for (int i = 1; i < depth; ++i)
        QVERIFY(doc.intoElement() && doc.findElement());
    QCOMPARE(doc.data(), QByteArray("x"));

    XmlDocument unclosed;
    // Cutting four bytes drops the last end tag, so only the outermost element is left open, and
    // that is enough to refuse the text.
    QVERIFY(!unclosed.setDocument(text.left(text.size() - 4)));
    QVERIFY(!unclosed.findElement());
}

QTEST_GUILESS_MAIN(TestXmlDocument)
#include "tst_xmldocument.moc"
