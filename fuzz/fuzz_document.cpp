// Fuzzes XmlDocument: whatever pugixml parses, XmlDocument must parse to the same elements and
// data, and no sequence of moves may leave the text or point outside it.
//
// - The input is the document's text. Its last bytes also choose the moves and their arguments:
//   XmlDocument reads nothing after the root's end tag, so the fuzzer can grow that list of moves
//   there without spoiling a good document.
// - XmlDocument only reads, so the text must be unchanged at the end.

#include "fuzzcheck.h"
#include "xmldocument.h"

#include <pugixml.hpp>

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <cstdio>
#include <utility>

using namespace orvanta;

namespace {

constexpr QByteArrayView kNames[] = {"", "ZIRErire", "POS1", "POS2", "POS3", "P1", "P2", "P3"};
constexpr int kMaxOperations = 64;

bool within(QByteArrayView part, const QByteArray &text)
{
    return part.isEmpty()
        || (part.data() >= text.constData() && part.data() + part.size() <= text.constData() + text.size());
}

struct Element
{
    int depth;
    QByteArray name;
    QByteArray data;
    bool compareData = true; // false where the two differ by design
};

// Checks that the one-pass walk over the children of the current element (with no child current
// yet) gives the same children as findChildElement() one by one, that its `encoded` flag agrees
// with needsDecoding(), and that it gives as many as childElementCount().
void checkChildWalk(XmlDocument document)
{
    QVector<std::pair<QByteArray, QByteArray>> walked;
    document.forEachChildContent([&](QByteArrayView name, QByteArrayView content, bool encoded) {
        FUZZ_CHECK(encoded == XmlDocument::needsDecoding(content));
        walked.append({name.toByteArray(), content.toByteArray()});
        return true;
    });
    FUZZ_CHECK(document.childElementCount() == walked.size());
    qsizetype i = 0;
    for (; document.findChildElement(); ++i) {
        FUZZ_CHECK(i < walked.size() && document.childName() == walked.at(i).first
                   && document.childContent() == walked.at(i).second);
    }
    FUZZ_CHECK(i == walked.size());
}

// Every element from the root on, in document order, with its depth, name and data, read by
// moving XmlDocument's own position; the position is reset at the end.
QVector<Element> elementsOf(XmlDocument &document)
{
    QVector<Element> out;
    document.resetPosition();
    if (!document.findElement())
        return out;
    out.append({0, document.elementName().toByteArray(), document.data()});
    checkChildWalk(document);
    int depth = 0;
    for (;;) {
        if (document.findChildElement()) {
            out.append({depth + 1, document.childName().toByteArray(), document.childData()});
            FUZZ_CHECK(document.intoElement());
            checkChildWalk(document);
            ++depth;
        } else if (depth > 0) {
            FUZZ_CHECK(document.outOfElement());
            --depth;
        } else {
            break;
        }
    }
    FUZZ_CHECK(!document.findElement()); // one root only
    document.resetPosition();
    return out;
}

QByteArray treeOf(XmlDocument &document)
{
    QByteArray out;
    for (const Element &e : elementsOf(document))
        out.append(QByteArray::number(e.depth)).append(' ').append(e.name).append('=').append(e.data).append('\n');
    return out;
}

// Parse options that keep every node inside elements exactly as the text holds it. XML
// declarations are still skipped: pugixml reads one like a start tag, which may also end at "/>",
// whereas XmlDocument's check skips it up to "?>".
constexpr unsigned kRawParse = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata;

// `raw` with pugixml decoding the five predefined entities and keeping any other '&': pugixml
// reads it as the text of an element, after its '<' characters are escaped.
QByteArray decodedByPugixml(QByteArray raw)
{
    if (raw.isEmpty())
        return raw;
    const QByteArray document = "<x>" + raw.replace('<', "&lt;") + "</x>";
    pugi::xml_document parsed;
    FUZZ_CHECK(parsed.load_buffer(document.constData(), size_t(document.size()),
                                  pugi::parse_escapes | pugi::parse_ws_pcdata, pugi::encoding_utf8));
    return QByteArray(parsed.first_child().child_value());
}

// Turns pointers into pugixml's copy of the text into offsets in the text.
struct TextPositions
{
    const char *copy;
    qsizetype of(const char *p) const { return qsizetype(p - copy); }
};

// The text of a node inside an element, exactly as it stands in the document.
QByteArray rawText(const pugi::xml_node &node, const QByteArray &text, TextPositions at)
{
    switch (node.type()) {
    case pugi::node_pcdata: return node.value();
    case pugi::node_cdata: return QByteArray("<![CDATA[") + node.value() + "]]>";
    case pugi::node_comment: return QByteArray("<!--") + node.value() + "-->";
    case pugi::node_pi: {
        // The tree keeps the target and the rest but not the blanks between them, so the whole
        // instruction is taken from the text.
        const qsizetype target = at.of(node.name());
        const qsizetype close = text.indexOf("?>", target + qsizetype(qstrlen(node.name())));
        FUZZ_CHECK(target >= 2 && close > target);
        return text.mid(target - 2, close + 2 - (target - 2));
    }
    default: FUZZ_CHECK(false);
    }
    return {};
}

// The offset just after the '>' of an element's start tag.
qsizetype contentBegin(const pugi::xml_node &node, const QByteArray &text, TextPositions at)
{
    qsizetype pos = at.of(node.name()) + qsizetype(qstrlen(node.name()));
    if (const pugi::xml_attribute last = node.last_attribute())
        pos = at.of(last.value()) + qsizetype(qstrlen(last.value())) + 1; // past the closing quote
    const qsizetype close = text.indexOf('>', pos);
    FUZZ_CHECK(close >= pos);
    return close + 1;
}

// An element's data under XmlDocument's rules, worked out independently from pugixml's tree:
// empty where it has child elements; the raw content of a CDATA section that opens it; otherwise
// its whole text between the tags, with the five predefined entities decoded and any other '&'
// kept.
Element pugixmlElement(const pugi::xml_node &node, int depth, const QByteArray &text, TextPositions at)
{
    Element e{depth, QByteArray(node.name()), QByteArray()};
    const qsizetype begin = contentBegin(node, text, at);
    if (text.at(begin - 2) == '/'
        || node.find_child([](const pugi::xml_node &child) { return child.type() == pugi::node_element; }))
        return e;
    const pugi::xml_node first = node.first_child();
    QByteArray raw;
    for (pugi::xml_node child = first; child; child = child.next_sibling())
        raw += rawText(child, text, at);
    // pugixml skips an XML declaration inside an element (which is not valid XML anyway), while
    // XmlDocument keeps it as text: such data is not compared.
    const bool whole = QByteArrayView(text).sliced(begin).startsWith(raw + "</");
    if (first.type() == pugi::node_cdata) {
        e.data = first.value();
        e.compareData = whole;
        return e;
    }
    // pugixml also decodes character references, which XmlDocument keeps as they stand.
    e.compareData = whole && !raw.contains("&#");
    e.data = decodedByPugixml(raw);
    return e;
}

// The same list as elementsOf(), from pugixml's tree of its first top-level element.
QVector<Element> pugixmlElementsOf(const pugi::xml_document &parsed, const QByteArray &text)
{
    QVector<Element> out;
    pugi::xml_node root = parsed.first_child();
    while (root && root.type() != pugi::node_element)
        root = root.next_sibling();
    if (!root)
        return out;
    FUZZ_CHECK(root.offset_debug() >= 0);
    const TextPositions at{root.name() - root.offset_debug()};
    QVector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
    while (!stack.isEmpty()) {
        const auto [node, depth] = stack.takeLast();
        out.append(pugixmlElement(node, depth, text, at));
        QVector<pugi::xml_node> children;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                children.append(child);
        }
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append({*it, depth + 1});
    }
    return out;
}

// On a difference, prints the first one, for whoever reads the crash report.
bool sameElements(const QVector<Element> &kit, const QVector<Element> &expected)
{
    for (qsizetype i = 0; i < qMax(kit.size(), expected.size()); ++i) {
        const Element k = kit.value(i, {-1, "(none)", {}});
        const Element e = expected.value(i, {-1, "(none)", {}});
        if (k.depth != e.depth || k.name != e.name || (e.compareData && k.data != e.data)) {
            std::fprintf(stderr, "element %lld: kit %d <%.*s> \"%.*s\", pugixml %d <%.*s> \"%.*s\"\n", (long long)i,
                         k.depth, int(k.name.size()), k.name.constData(), int(k.data.size()), k.data.constData(),
                         e.depth, int(e.name.size()), e.name.constData(), int(e.data.size()), e.data.constData());
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Not copied, so that a read past the text's end is a read past libFuzzer's buffer, which
    // AddressSanitizer catches.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    XmlDocument document;
    const bool wellFormed = document.setDocument(text);
    FUZZ_CHECK(document.document() == text);
    FUZZ_CHECK(document.isWellFormed() == wellFormed);

    // Whatever pugixml parses, XmlDocument must parse too, to the same elements and data. Each of
    // them skips a malformed document type declaration in its own lenient way, so texts with one
    // are left out.
    pugi::xml_document parsed;
    if (!text.contains("<!DOCTYPE")
        && parsed.load_buffer(text.constData(), size_t(text.size()), kRawParse, pugi::encoding_utf8)) {
        const QVector<Element> expected = pugixmlElementsOf(parsed, text);
        if (!expected.isEmpty())
            FUZZ_CHECK(wellFormed && sameElements(elementsOf(document), expected));
    }
    if (!wellFormed)
        FUZZ_CHECK(!document.findElement() && !document.findChildElement());
    const QByteArray treeBefore = treeOf(document);

    QByteArray lastName;
    const int operations = int(qMin<size_t>(size, kMaxOperations));
    for (int i = 0; i < operations; ++i) {
        const uint8_t op = bytes[size - 1 - i];
        const int nameIndex = op >> 4;
        const QByteArrayView name = nameIndex < int(std::size(kNames)) ? kNames[nameIndex] : QByteArrayView(lastName);
        switch (op & 0x0F) {
        case 0: document.resetPosition(); break;
        case 1:
        case 2:
            if (document.findElement(name) && !name.isEmpty())
                FUZZ_CHECK(document.elementName() == name);
            break;
        case 3: document.intoElement(); break;
        case 4: document.outOfElement(); break;
        case 5:
        case 6:
            if (document.findChildElement(name) && !name.isEmpty())
                FUZZ_CHECK(document.childName() == name);
            break;
        case 7: FUZZ_CHECK(document.data().size() <= document.document().size()); break;
        case 8: FUZZ_CHECK(document.childData().size() <= document.document().size()); break;
        case 9: lastName = document.elementName().toByteArray(); break;
        case 10: lastName = document.childName().toByteArray(); break;
        default: break;
        }
        FUZZ_CHECK(within(document.elementName(), document.document()));
        FUZZ_CHECK(within(document.childName(), document.document()));
    }

    FUZZ_CHECK(document.document() == text);
    FUZZ_CHECK(treeOf(document) == treeBefore);
    return 0;
}
