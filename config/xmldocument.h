#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

namespace orvanta {

// How the last setDocument() judged its text. The offset is where the text stops being
// well-formed, counted in bytes from the start of the whole text.
struct XmlParseResult
{
    bool wellFormed = false;
    qsizetype offset = 0;
    QByteArray reason; // the parser's own words; empty when well-formed
};

// An XML document held as its text, never converted, with an index of its elements and a
// three-level position (parent, element, child) through which it is read and extended.
// pugixml decides whether the text is well-formed; the data of an element is taken from the
// text itself, so blanks, CR LF and unknown entities survive exactly.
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
    QByteArrayView elementName() const;
    QByteArrayView childName() const;

    bool addElement(QByteArrayView name, QByteArrayView data = {});
    bool addChildElement(QByteArrayView name, QByteArrayView data = {});

    // The five predefined entities are decoded; any other '&' stays as it is.
    static QByteArray decodeEntities(QByteArrayView raw);
    // Only '<', '&' and '>' change on writing.
    static QByteArray escape(QByteArrayView data);

private:
    struct Element
    {
        qsizetype start = 0;        // '<' of the start tag
        qsizetype contentBegin = 0; // after the start tag's '>' ("/>" of an empty-element tag)
        qsizetype endTagBegin = 0;  // '<' of the end tag ("/>" of an empty-element tag)
        qsizetype end = 0;          // after the element
        int nameLength = 0;
        int parent = -1;
        int firstChild = -1;
        int lastChild = -1;
        int next = -1;
        bool emptyTag = false;
    };

    bool indexElements(qsizetype &rootStart);
    QByteArrayView nameOf(int element) const;
    QByteArray dataOf(int element) const;
    int firstAmong(int parent) const;
    int nextMatching(int from, QByteArrayView name) const;
    void linkChild(int parent, int after, int element);
    int insertElement(int parent, int after, QByteArrayView name, QByteArrayView data);
    void shiftAfterInsert(qsizetype pos, qsizetype length, int parent);

    QByteArray m_text;
    QVector<Element> m_elements; // the root is element 0 when there is one
    qsizetype m_lastStart = -1;  // start of the element that comes last in the text
    XmlParseResult m_parse;
    int m_parent = -1;
    int m_element = -1;
    int m_child = -1;
};

} // namespace orvanta
