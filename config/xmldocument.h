#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <type_traits>

namespace pugi {
class xml_document;
}

namespace orvanta {

// The kinds of break that make a text not well-formed, one for each message a person reads.
enum class XmlParseStatus {
    WellFormed,
    NoRoot,                   // no root element: no markup at all, or text where it should start
    UnrecognizedTag,          // a '<' that starts no kind of markup
    BadProcessingInstruction, // a processing instruction or declaration that is not closed
    BadComment,
    BadCdata,
    BadDoctype,
    BadText,
    BadStartTag,
    BadAttribute,
    BadEndTag,
    EndTagMismatch,           // an end tag whose name is not that of the element it closes
    UnclosedElement,          // the text ends inside an element
    OutOfMemory,
    // Told by the file rather than by the markup:
    ZeroByte,                 // a zero byte ends the text inside its markup
    NotUtf8,                  // a byte that is not UTF-8 in a text declared or marked UTF-8
};

// How the last setDocument() judged its text. The offset is where the broken markup starts (the
// '<' of the tag, comment or section that breaks), counted in bytes from the start of the text:
// that is where a person looks, not where the parser gave up.
struct XmlParseResult
{
    bool wellFormed = false;
    XmlParseStatus status = XmlParseStatus::NoRoot;
    qsizetype offset = 0;
    QByteArray reason; // the parser's own words, in English; empty when well-formed
    // The parser stopped in the text's last markup, or found an element open at its end: where a
    // text breaks that ends too soon.
    bool inLastMarkup = false;
};

// An XML document held as its text, never converted, read through a three-level position
// (parent, element, child). pugixml parses the text once: it decides whether the text is
// well-formed, and its tree tells where each element's name stands in the text. The data of an
// element is taken from the text itself, so blanks, CR LF and unknown entities survive exactly.
// The kit only reads: the save writes the format itself (configurationsave.cpp).
class XmlDocument
{
public:
    XmlDocument() = default;

    // Replaces the text and indexes its root element; nothing after the root's end tag is read.
    // A text that is not well-formed keeps its bytes but has no elements.
    bool setDocument(QByteArray text);
    const QByteArray &document() const { return m_text; }
    bool isWellFormed() const { return m_parse.wellFormed; }
    const XmlParseResult &parseResult() const { return m_parse; }

    void resetPosition();
    // An empty name matches any element.
    bool findElement(QByteArrayView name = {});
    bool intoElement();
    bool outOfElement();
    bool findChildElement(QByteArrayView name = {});

    QByteArray data() const;
    QByteArray childData() const;
    // The text between the current child's tags as it stands, in the document text and valid
    // until that changes; empty where childData() is. It is the child's data itself unless
    // needsDecoding() says it holds an entity or opens with a CDATA section.
    QByteArrayView childContent() const;
    static bool needsDecoding(QByteArrayView content);
    // The data that a child with this content holds, as a copy of its own: data never shares
    // the document's text, so it outlives the document and keeps no file in memory.
    static QByteArray decodedContent(QByteArrayView content);
    // Hands each child element of the current element, in order, to `visit` as its name and
    // its content (as childContent() gives them) until `visit` returns false; the position stays.
    // One pass over pugixml's tree, without the steps of findChildElement() for each child.
    template<typename Visit>
    void forEachChild(Visit &&visit) const
    {
        using Function = std::remove_reference_t<Visit>;
        forEachChildOf(m_element, [](void *function, QByteArrayView name, QByteArrayView content, bool) {
            return (*static_cast<Function *>(function))(name, content);
        }, const_cast<void *>(static_cast<const void *>(&visit)), true);
    }
    // As forEachChild(), with what needsDecoding() says of each content, told by the scan that
    // finds where the content ends instead of a second one.
    template<typename Visit>
    void forEachChildContent(Visit &&visit) const
    {
        using Function = std::remove_reference_t<Visit>;
        forEachChildOf(m_element, [](void *function, QByteArrayView name, QByteArrayView content, bool encoded) {
            return (*static_cast<Function *>(function))(name, content, encoded);
        }, const_cast<void *>(static_cast<const void *>(&visit)), true);
    }
    // As forEachChild(), the names alone: the content handed on is empty and costs nothing.
    template<typename Visit>
    void forEachChildName(Visit &&visit) const
    {
        using Function = std::remove_reference_t<Visit>;
        forEachChildOf(m_element, [](void *function, QByteArrayView name, QByteArrayView, bool) {
            return (*static_cast<Function *>(function))(name);
        }, const_cast<void *>(static_cast<const void *>(&visit)), false);
    }
    QByteArrayView elementName() const;
    QByteArrayView childName() const;
    // The number of child elements of the current element.
    qsizetype childElementCount() const;

    // The five predefined entities are decoded; any other '&' stays as it is.
    static QByteArray decodeEntities(QByteArrayView raw);
    // The blank characters of XML: space, tab, CR and LF.
    static bool isBlank(char c);

private:
    // An element: its node in pugixml's tree; kNone for none.
    using Node = qintptr;
    static constexpr Node kNone = -1;

    using ChildVisitor = bool (*)(void *function, QByteArrayView name, QByteArrayView content, bool encoded);
    void forEachChildOf(Node element, ChildVisitor visit, void *function, bool withContent) const;

    bool parse();
    qsizetype rootEnd(qsizetype rootStart, qsizetype *innermostOpen = nullptr) const;
    void setParseError(int pugixmlStatus, qsizetype offset, const char *description);
    bool parseRoot(qsizetype rootStart, qsizetype length);

    Node firstAmong(Node parent) const;
    Node firstChildOf(Node element) const;
    Node nextOf(Node element) const;
    Node parentOf(Node element) const;
    Node nextMatching(Node from, QByteArrayView name) const;
    qsizetype textOffset(const char *inTree) const { return m_treeStart + (inTree - m_treeBase); }
    QByteArrayView nameOf(Node element) const;
    QByteArrayView contentOf(Node element) const;
    QByteArray dataOf(Node element) const;

    QByteArray m_text;
    // Shared by copies, never changed.
    std::shared_ptr<const pugi::xml_document> m_tree;
    const char *m_treeBase = nullptr; // pugixml's copy of the text from m_treeStart on
    qsizetype m_treeStart = 0;
    Node m_treeRoot = kNone;
    XmlParseResult m_parse;
    Node m_parent = kNone;
    Node m_element = kNone;
    Node m_child = kNone;
};

} // namespace orvanta
