#pragma once

// A read-only XML document that keeps its original bytes, for the readers of a configuration
// file. The save does not use it: documentwriter.cpp writes the format itself.
//
// Calling sequence:
//
//     XmlDocument document;
//     if (!document.setDocument(bytes)) ...   // parseResult() says what is broken, and where
//     document.findElement();                 // the root element becomes the current element
//     document.intoElement();                 // now the root's children are searched
//     if (document.findElement("POS2")) ...   // data(), forEachChild(), findChildElement()
//
// - The position has three levels, as a cursor over the tree: a parent, a current element among
//   the parent's children, and a current child of that element. findElement() moves among
//   siblings, findChildElement() among the current element's children, intoElement() and
//   outOfElement() move a level down or up.
// - An element's data is taken from the bytes themselves, not from the parser's copy, so blanks,
//   CR LF and unknown entities come back exactly as the file holds them.
// - Nothing after the root's end tag is read.
//
// Error handling: a text that is not well-formed keeps its bytes but has no elements, so every
// search fails; parseResult() tells the reason and the offset of the broken markup.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <type_traits>

namespace pugi {
class xml_document;
}

namespace orvanta {

// Why a text is not well-formed XML. Each value has its own message for the user.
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
    // Never set by XmlDocument: ConfigurationFile reports these, found in the file's bytes.
    ZeroByte,                 // a zero byte ends the text inside its markup
    NotUtf8,                  // a byte that is not UTF-8 in a text declared or marked UTF-8
};

// The outcome of the last setDocument(). The offset is where the broken markup starts (the '<'
// of the broken tag, comment or section), in bytes from the start of the text: that is where the
// user has to look, which is often before the place where the parser gave up.
struct XmlParseResult
{
    bool wellFormed = false;
    XmlParseStatus status = XmlParseStatus::NoRoot;
    qsizetype offset = 0;
    QByteArray reason; // the parser's own words, in English; empty when well-formed
    // The parser stopped in the last markup of the text, or an element was still open at its end:
    // the signs of a text that was cut short.
    bool inLastMarkup = false;
};

// The text is never converted. pugixml parses it once: it decides whether the text is
// well-formed, and its tree tells where each element's name stands in the text.
class XmlDocument
{
public:
    XmlDocument() = default;

    // Replaces the text, parses it and resets the position; false when it is not well-formed.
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
    // The raw text between the current child's tags. It points into document() and is valid
    // until the text is replaced; it is empty where childData() is. It equals the child's data
    // unless needsDecoding() says it holds an entity or starts with a CDATA section.
    QByteArrayView childContent() const;
    static bool needsDecoding(QByteArrayView content);
    // The data of an element whose raw content is `content`. The result is always a copy, never a
    // view of the document's text, so it outlives the document and does not keep a whole file
    // in memory.
    static QByteArray decodedContent(QByteArrayView content);
    // Calls `visit(name, content)` for each child element of the current element, in order,
    // until it returns false; `content` is the raw text, as childContent() gives it. The position
    // does not move. This is one pass over pugixml's tree, much cheaper than calling
    // findChildElement() for each child.
    template<typename Visit>
    void forEachChild(Visit &&visit) const
    {
        using Function = std::remove_reference_t<Visit>;
        forEachChildOf(m_element, [](void *function, QByteArrayView name, QByteArrayView content, bool) {
            return (*static_cast<Function *>(function))(name, content);
        }, const_cast<void *>(static_cast<const void *>(&visit)), true);
    }
    // As forEachChild(), but calls `visit(name, content, encoded)`, where `encoded` is what
    // needsDecoding() would say; it comes from the scan that finds the content's end, so the
    // content is not scanned a second time.
    template<typename Visit>
    void forEachChildContent(Visit &&visit) const
    {
        using Function = std::remove_reference_t<Visit>;
        forEachChildOf(m_element, [](void *function, QByteArrayView name, QByteArrayView content, bool encoded) {
            return (*static_cast<Function *>(function))(name, content, encoded);
        }, const_cast<void *>(static_cast<const void *>(&visit)), true);
    }
    // As forEachChild(), but calls `visit(name)` only: no content is looked for, which is cheaper.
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
    // An element, as its node in pugixml's tree; kNone for none.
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
    // Shared by copies of the document; it is never changed after parsing.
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
