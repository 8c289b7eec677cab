#include "xmldocument.h"

#include <pugixml.hpp>

#include <climits>

namespace orvanta {
namespace {

constexpr QByteArrayView kLineEnd("\r\n");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Finds `what` at or after `from`; returns the position just past it, or -1.
qsizetype skipPast(QByteArrayView text, qsizetype from, QByteArrayView what)
{
    const qsizetype at = text.indexOf(what, from);
    return at < 0 ? -1 : at + what.size();
}

// Skips a document type declaration, whose internal subset may hold '>' in brackets and quotes.
qsizetype skipDoctype(QByteArrayView text, qsizetype from)
{
    int depth = 0;
    char quote = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            return i + 1;
        }
    }
    return -1;
}

// The end of a tag that starts at `from`: just past its '>', quotes honoured; -1 when unclosed.
qsizetype tagEnd(QByteArrayView text, qsizetype from)
{
    char quote = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

qsizetype nameEnd(QByteArrayView text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && !isBlank(text[i]) && text[i] != '/' && text[i] != '>')
        ++i;
    return i;
}

// Comments, processing instructions and CDATA sections are skipped wherever they stand.
// Returns the position past the construct, 0 when `at` starts none of them, -1 when unclosed.
qsizetype skipMarkup(QByteArrayView text, qsizetype at)
{
    const QByteArrayView rest = text.sliced(at);
    if (rest.startsWith("<?"))
        return skipPast(text, at + 2, "?>");
    if (rest.startsWith("<!--"))
        return skipPast(text, at + 4, "-->");
    if (rest.startsWith("<![CDATA["))
        return skipPast(text, at + 9, "]]>");
    return 0;
}

} // namespace

bool XmlDocument::setDocument(QByteArray text)
{
    m_text = std::move(text);
    m_elements.clear();
    m_lastStart = -1;
    m_parse = XmlParseResult();
    resetPosition();
    qsizetype rootStart = -1;
    m_parse.wellFormed = indexElements(rootStart);
    if (!m_parse.wellFormed) {
        m_elements.clear();
        m_lastStart = -1;
        if (m_parse.reason.isEmpty()) {
            // The scan stopped before pugixml saw the text; pugixml names the fault from the root on.
            const qsizetype from = qMax<qsizetype>(rootStart, 0);
            pugi::xml_document probe;
            const pugi::xml_parse_result parsed = probe.load_buffer(
                m_text.constData() + from, size_t(m_text.size() - from), pugi::parse_minimal, pugi::encoding_utf8);
            m_parse.offset = qMin(from + qsizetype(parsed.offset), m_text.size());
            m_parse.reason = parsed ? QByteArrayLiteral("Malformed markup") : QByteArray(parsed.description());
        }
    }
    return m_parse.wellFormed;
}

// One linear pass finds the elements and their offsets; pugixml then judges whether the root
// element is well-formed. Before the root, text, declarations and comments are skipped; after its
// end tag nothing is looked at, so trailing bytes never fail a good document.
bool XmlDocument::indexElements(qsizetype &rootStart)
{
    const QByteArrayView text(m_text);
    qsizetype i = 0;
    while (rootStart < 0) {
        i = text.indexOf('<', i);
        if (i < 0)
            return false;
        const qsizetype past = skipMarkup(text, i);
        if (past < 0)
            return false;
        if (past > 0) {
            i = past;
        } else if (text.sliced(i).startsWith("<!")) {
            i = skipDoctype(text, i + 2);
            if (i < 0)
                return false;
        } else if (i + 1 < text.size() && text[i + 1] == '/') {
            return false;
        } else {
            rootStart = i;
        }
    }

    QVector<int> open;
    qsizetype rootEnd = -1;
    while (rootEnd < 0) {
        if (i < 0 || i >= text.size())
            return false;
        const qsizetype past = skipMarkup(text, i);
        if (past < 0)
            return false;
        if (past > 0) {
            i = past;
        } else if (text.sliced(i).startsWith("<!")) {
            return false;
        } else if (i + 1 < text.size() && text[i + 1] == '/') {
            if (open.isEmpty())
                return false;
            const qsizetype end = tagEnd(text, i + 2);
            if (end < 0)
                return false;
            Element &e = m_elements[open.takeLast()];
            e.endTagBegin = i;
            e.end = end;
            if (open.isEmpty())
                rootEnd = end;
            i = end;
        } else {
            const qsizetype nameStop = nameEnd(text, i + 1);
            const qsizetype end = tagEnd(text, nameStop);
            if (end < 0 || nameStop == i + 1)
                return false;
            Element e;
            e.start = i;
            e.nameLength = int(qMin<qsizetype>(nameStop - i - 1, INT_MAX));
            e.parent = open.isEmpty() ? -1 : open.last();
            e.emptyTag = text[end - 2] == '/';
            e.contentBegin = e.emptyTag ? end - 2 : end;
            e.endTagBegin = e.contentBegin;
            e.end = end;
            const int index = int(m_elements.size());
            m_elements.append(e);
            linkChild(e.parent, -1, index);
            m_lastStart = i;
            if (e.emptyTag) {
                if (open.isEmpty())
                    rootEnd = end;
            } else {
                open.append(index);
            }
            i = end;
        }
        if (rootEnd < 0)
            i = text.indexOf('<', i);
    }

    pugi::xml_document validator;
    const pugi::xml_parse_result parsed = validator.load_buffer(
        text.data() + rootStart, size_t(rootEnd - rootStart), pugi::parse_minimal, pugi::encoding_utf8);
    if (!parsed) {
        m_parse.offset = qMin(rootStart + qsizetype(parsed.offset), m_text.size());
        m_parse.reason = parsed.description();
    }
    return bool(parsed);
}

void XmlDocument::resetPosition()
{
    m_parent = m_element = m_child = -1;
}

QByteArrayView XmlDocument::nameOf(int element) const
{
    if (element < 0)
        return {};
    const Element &e = m_elements[element];
    return QByteArrayView(m_text).sliced(e.start + 1, e.nameLength);
}

int XmlDocument::firstAmong(int parent) const
{
    if (parent >= 0)
        return m_elements[parent].firstChild;
    return m_elements.isEmpty() ? -1 : 0;
}

int XmlDocument::nextMatching(int from, QByteArrayView name) const
{
    for (int e = from; e >= 0; e = m_elements[e].next) {
        if (name.isEmpty() || nameOf(e) == name)
            return e;
    }
    return -1;
}

bool XmlDocument::findElement(QByteArrayView name)
{
    const int from = m_element >= 0 ? m_elements[m_element].next : firstAmong(m_parent);
    const int found = nextMatching(from, name);
    if (found < 0)
        return false;
    m_element = found;
    m_child = -1;
    return true;
}

bool XmlDocument::intoElement()
{
    if (m_element < 0)
        return false;
    m_parent = m_element;
    m_element = m_child;
    m_child = -1;
    return true;
}

bool XmlDocument::outOfElement()
{
    if (m_parent < 0)
        return false;
    m_child = m_element;
    m_element = m_parent;
    m_parent = m_elements[m_parent].parent;
    return true;
}

bool XmlDocument::findChildElement(QByteArrayView name)
{
    if (m_element < 0) {
        m_element = firstAmong(m_parent);
        if (m_element < 0)
            return false;
    }
    const int from = m_child >= 0 ? m_elements[m_child].next : m_elements[m_element].firstChild;
    const int found = nextMatching(from, name);
    if (found < 0)
        return false;
    m_child = found;
    return true;
}

QByteArray XmlDocument::dataOf(int element) const
{
    if (element < 0)
        return {};
    const Element &e = m_elements[element];
    if (e.firstChild >= 0 || e.emptyTag)
        return {};
    const QByteArrayView content = QByteArrayView(m_text).sliced(e.contentBegin, e.endTagBegin - e.contentBegin);
    constexpr QByteArrayView cdataOpen("<![CDATA[");
    if (content.startsWith(cdataOpen)) {
        const qsizetype close = content.indexOf("]]>", cdataOpen.size());
        return content.sliced(cdataOpen.size(), close - cdataOpen.size()).toByteArray();
    }
    return decodeEntities(content);
}

QByteArray XmlDocument::data() const
{
    return dataOf(m_element);
}

QByteArray XmlDocument::childData() const
{
    return dataOf(m_child);
}

QByteArrayView XmlDocument::elementName() const
{
    return nameOf(m_element);
}

QByteArrayView XmlDocument::childName() const
{
    return nameOf(m_child);
}

QByteArray XmlDocument::decodeEntities(QByteArrayView raw)
{
    qsizetype amp = raw.indexOf('&');
    if (amp < 0)
        return raw.toByteArray();
    static constexpr struct { QByteArrayView entity; char character; } entities[] = {
        {"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'},
    };
    QByteArray out;
    out.reserve(raw.size());
    qsizetype from = 0;
    while (amp >= 0) {
        out.append(raw.sliced(from, amp - from));
        const QByteArrayView rest = raw.sliced(amp);
        from = amp + 1;
        char decoded = '&';
        for (const auto &e : entities) {
            if (rest.startsWith(e.entity)) {
                decoded = e.character;
                from = amp + e.entity.size();
                break;
            }
        }
        out.append(decoded);
        amp = raw.indexOf('&', from);
    }
    out.append(raw.sliced(from));
    return out;
}

QByteArray XmlDocument::escape(QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size());
    for (char c : data) {
        switch (c) {
        case '<': out.append("&lt;"); break;
        case '&': out.append("&amp;"); break;
        case '>': out.append("&gt;"); break;
        default: out.append(c);
        }
    }
    return out;
}

// Offsets at or behind an insertion point move. An element that ends exactly there, or whose
// content begins there, stays: the new text goes after it or into it.
void XmlDocument::shiftAfterInsert(qsizetype pos, qsizetype length, int ancestor)
{
    const auto shift = [pos, length](Element &e) {
        if (e.start >= pos) e.start += length;
        if (e.endTagBegin >= pos) e.endTagBegin += length;
        if (e.contentBegin > pos) e.contentBegin += length;
        if (e.end > pos) e.end += length;
    };
    if (pos > m_lastStart) {
        // Nothing starts behind the point, so only the elements around it move: appending stays linear.
        for (int a = ancestor; a >= 0; a = m_elements[a].parent)
            shift(m_elements[a]);
        return;
    }
    m_lastStart = -1;
    for (Element &e : m_elements) {
        shift(e);
        m_lastStart = qMax(m_lastStart, e.start);
    }
}

// Links `element` into `parent`'s children after `after`, or as the last child.
void XmlDocument::linkChild(int parent, int after, int element)
{
    if (parent < 0)
        return;
    Element &p = m_elements[parent];
    if (after < 0)
        after = p.lastChild;
    if (after >= 0) {
        m_elements[element].next = m_elements[after].next;
        m_elements[after].next = element;
    } else {
        p.firstChild = element;
    }
    if (p.lastChild == after)
        p.lastChild = element;
}

int XmlDocument::insertElement(int parent, int after, QByteArrayView name, QByteArrayView data)
{
    Element e;
    e.nameLength = int(name.size());
    e.parent = parent;
    QByteArray element;
    element.reserve(2 * name.size() + data.size() + 8);
    element.append('<').append(name);
    qsizetype contentOffset, endTagOffset;
    if (data.isEmpty()) {
        e.emptyTag = true;
        contentOffset = endTagOffset = element.size();
        element.append("/>");
    } else {
        element.append('>');
        contentOffset = element.size();
        element.append(escape(data));
        endTagOffset = element.size();
        element.append("</").append(name).append('>');
    }

    qsizetype at;
    if (after >= 0) {
        at = m_elements[after].end;
        while (at < m_text.size() && isBlank(m_text[at]))
            ++at;
    } else if (parent >= 0 && m_elements[parent].emptyTag) {
        // The first child of an empty element: <X/> becomes <X>, CR LF, the child, </X>.
        Element &p = m_elements[parent];
        const qsizetype slash = p.endTagBegin;
        QByteArray replacement;
        replacement.append('>').append(kLineEnd);
        at = slash + replacement.size();
        replacement.append(element).append(kLineEnd);
        const qsizetype endTag = slash + replacement.size();
        replacement.append("</").append(nameOf(parent)).append('>');
        m_text.replace(slash, 2, replacement);
        const qsizetype oldEnd = p.end;
        shiftAfterInsert(oldEnd, replacement.size() - 2, p.parent);
        Element &converted = m_elements[parent];
        converted.emptyTag = false;
        converted.contentBegin = slash + 1;
        converted.endTagBegin = endTag;
        converted.end = slash + replacement.size();
        element.clear();
    } else if (parent >= 0) {
        at = m_elements[parent].endTagBegin;
    } else {
        at = m_text.size();
    }

    if (!element.isEmpty()) {
        element.append(kLineEnd);
        m_text.insert(at, element);
        shiftAfterInsert(at, element.size(), parent);
    }
    e.start = at;
    e.contentBegin = at + contentOffset;
    e.endTagBegin = at + endTagOffset;
    e.end = e.emptyTag ? at + contentOffset + 2 : at + endTagOffset + 3 + name.size();
    m_lastStart = qMax(m_lastStart, at);

    const int index = int(m_elements.size());
    m_elements.append(e);
    linkChild(parent, after, index);
    return index;
}

bool XmlDocument::addElement(QByteArrayView name, QByteArrayView data)
{
    if (m_parent < 0 && !m_elements.isEmpty())
        return false;
    m_element = insertElement(m_parent, m_element, name, data);
    m_child = -1;
    return true;
}

bool XmlDocument::addChildElement(QByteArrayView name, QByteArrayView data)
{
    if (m_element < 0)
        return false;
    m_child = insertElement(m_element, m_child, name, data);
    return true;
}

} // namespace orvanta
