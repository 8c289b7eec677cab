// The input is the document text of the XML kit. Its last bytes also choose the operations and
// their arguments: the kit reads nothing after the root's end tag, so the fuzzer can grow a
// program there without spoiling a good document.

#include "fuzzcheck.h"
#include "xmldocument.h"

#include <pugixml.hpp>

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <utility>

using namespace orvanta;

namespace {

constexpr QByteArrayView kNames[] = {"", "ZIRErire", "POS1", "POS2", "POS3", "P1", "P2", "P3"};
constexpr QByteArrayView kData[] = {"", "v", "a<b&c>d", " ", "\r\n", "&amp;", "]]>", "\xE0\xFF"};
constexpr int kMaxOperations = 64;

bool within(QByteArrayView part, const QByteArray &text)
{
    return part.isEmpty()
        || (part.data() >= text.constData() && part.data() + part.size() <= text.constData() + text.size());
}

// Every element below the root in document order, with its depth, name and data, read through the
// kit's own position; the position is left at the top.
QByteArray treeOf(XmlDocument &document, bool withData)
{
    QByteArray out;
    document.resetPosition();
    if (!document.findElement())
        return out;
    const auto note = [&](int depth, QByteArrayView name, const QByteArray &data) {
        out.append(QByteArray::number(depth)).append(' ').append(name);
        if (withData)
            out.append('=').append(data);
        out.append('\n');
    };
    note(0, document.elementName(), document.data());
    int depth = 0;
    for (;;) {
        if (document.findChildElement()) {
            note(depth + 1, document.childName(), document.childData());
            FUZZ_CHECK(document.intoElement());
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

// The same listing from pugixml's tree of its first top-level element, names only.
QByteArray pugixmlTreeOf(const pugi::xml_document &parsed)
{
    QByteArray out;
    pugi::xml_node root = parsed.first_child();
    while (root && root.type() != pugi::node_element)
        root = root.next_sibling();
    if (!root)
        return out;
    QVector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
    while (!stack.isEmpty()) {
        const auto [node, depth] = stack.takeLast();
        out.append(QByteArray::number(depth)).append(' ').append(node.name()).append('\n');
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Not copied: a read past the text's end is a read past libFuzzer's buffer, which ASan sees.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    XmlDocument document;
    const bool wellFormed = document.setDocument(text);
    FUZZ_CHECK(document.document() == text);
    FUZZ_CHECK(document.isWellFormed() == wellFormed);

    // Whatever pugixml takes whole, the kit takes too, with the same elements. The two skip a
    // malformed document type declaration each in its own lenient way, so one is left out.
    pugi::xml_document parsed;
    if (!text.contains("<!DOCTYPE")
        && parsed.load_buffer(text.constData(), size_t(text.size()), pugi::parse_minimal, pugi::encoding_utf8)) {
        const QByteArray expected = pugixmlTreeOf(parsed);
        if (!expected.isEmpty())
            FUZZ_CHECK(wellFormed && treeOf(document, false) == expected);
    }
    if (!wellFormed)
        FUZZ_CHECK(!document.findElement() && !document.findChildElement());
    const QByteArray treeBefore = treeOf(document, true);

    QByteArray lastName;
    bool added = false;
    const int operations = int(qMin<size_t>(size, kMaxOperations));
    for (int i = 0; i < operations; ++i) {
        const uint8_t op = bytes[size - 1 - i];
        const int nameIndex = op >> 4;
        const QByteArrayView name = nameIndex < int(std::size(kNames)) ? kNames[nameIndex] : QByteArrayView(lastName);
        const QByteArrayView data = kData[nameIndex % std::size(kData)];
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
        case 11:
            if (!name.isEmpty() && wellFormed)
                added = document.addElement(name, data) || added;
            break;
        case 12:
            if (!name.isEmpty() && wellFormed)
                added = document.addChildElement(name, data) || added;
            break;
        default: break;
        }
        FUZZ_CHECK(within(document.elementName(), document.document()));
        FUZZ_CHECK(within(document.childName(), document.document()));
    }

    if (!added) {
        FUZZ_CHECK(document.document() == text);
        FUZZ_CHECK(treeOf(document, true) == treeBefore);
    } else {
        // What was added reads back the same from a fresh parse of the new text.
        XmlDocument reread;
        FUZZ_CHECK(reread.setDocument(document.document()));
        FUZZ_CHECK(treeOf(reread, true) == treeOf(document, true));
    }
    return 0;
}
