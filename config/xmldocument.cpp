#include "xmldocument.h"

#include <pugixml.hpp>

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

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
    if (at + 1 >= text.size() || (text[at + 1] != '?' && text[at + 1] != '!'))
        return 0;
    const QByteArrayView rest = text.sliced(at);
    if (rest.startsWith("<?"))
        return skipPast(text, at + 2, "?>");
    if (rest.startsWith("<!--"))
        return skipPast(text, at + 4, "-->");
    if (rest.startsWith("<![CDATA["))
        return skipPast(text, at + 9, "]]>");
    return 0;
}

// The '<' of the end tag that follows `from` in an element's content, past any comments,
// processing instructions and CDATA sections; the text is known to be well-formed.
qsizetype endTagAt(QByteArrayView text, qsizetype from)
{
    const auto next = [&text](qsizetype after) {
        const void *at = std::memchr(text.data() + after, '<', size_t(text.size() - after));
        return at ? static_cast<const char *>(at) - text.data() : -1;
    };
    qsizetype at = next(from);
    // Almost always the end tag itself, with nothing to skip before it.
    while (at + 1 < text.size() && text[at + 1] != '/') {
        const qsizetype past = skipMarkup(text, at);
        if (past <= 0)
            break;
        at = next(past);
    }
    return at;
}

// The content of an element in pugixml's tree, its name ending at `nameEnd`; the element has no
// child elements. Empty for an empty-element tag.
QByteArrayView contentBehindName(QByteArrayView text, qsizetype nameEnd)
{
    const qsizetype contentBegin = tagEnd(text, nameEnd);
    if (text[contentBegin - 2] == '/')
        return {};
    return text.sliced(contentBegin, endTagAt(text, contentBegin) - contentBegin);
}

// The data of an element's content: the raw text of a CDATA section that opens it, else the
// text with the five entities decoded.
QByteArray contentData(QByteArrayView content)
{
    constexpr QByteArrayView cdataOpen("<![CDATA[");
    if (content.startsWith(cdataOpen)) {
        const qsizetype close = content.indexOf("]]>", cdataOpen.size());
        return content.sliced(cdataOpen.size(), close - cdataOpen.size()).toByteArray();
    }
    return XmlDocument::decodeEntities(content);
}

pugi::xml_node firstElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

pugi::xml_node nodeOf(qintptr node)
{
    return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct *>(node));
}

qintptr handleOf(pugi::xml_node node)
{
    return node ? reinterpret_cast<qintptr>(node.internal_object()) : -1;
}

} // namespace

bool XmlDocument::setDocument(QByteArray text)
{
    m_text = std::move(text);
    m_tree.reset();
    m_treeBase = nullptr;
    m_treeRoot = kNone;
    m_elements = {};
    m_lastStart = -1;
    m_parse = XmlParseResult();
    resetPosition();
    m_parse.wellFormed = parse();
    if (!m_parse.wellFormed) {
        m_tree.reset();
        m_treeRoot = kNone;
    }
    return m_parse.wellFormed;
}

// Before the root, text, declarations and comments are skipped; from the root's start tag on,
// pugixml parses the text once. Nothing after the root's end tag counts, so when pugixml stops
// behind the root, the root alone is judged again. Where the root does not end, the fault is
// where pugixml stopped in the rest of the text.
bool XmlDocument::parse()
{
    const QByteArrayView text(m_text);
    qsizetype i = 0;
    qsizetype rootStart = -1;
    // No root: pugixml names the fault, from the start of the text.
    const auto noRoot = [this] {
        pugi::xml_document probe;
        const pugi::xml_parse_result parsed =
            probe.load_buffer(m_text.constData(), size_t(m_text.size()), pugi::parse_minimal, pugi::encoding_utf8);
        if (parsed)
            setParseError(pugi::status_no_document_element, qsizetype(parsed.offset), "Malformed markup");
        else
            setParseError(parsed.status, qsizetype(parsed.offset), parsed.description());
        return false;
    };
    while (rootStart < 0) {
        i = text.indexOf('<', i);
        if (i < 0)
            return noRoot();
        const qsizetype past = skipMarkup(text, i);
        if (past < 0)
            return noRoot();
        if (past > 0) {
            i = past;
        } else if (text.sliced(i).startsWith("<!")) {
            i = skipDoctype(text, i + 2);
            if (i < 0)
                return noRoot();
        } else if (i + 1 < text.size() && text[i + 1] == '/') {
            return noRoot();
        } else {
            rootStart = i;
        }
    }

    if (parseRoot(rootStart, text.size() - rootStart))
        return true;
    qsizetype open = -1;
    const qsizetype end = rootEnd(rootStart, &open);
    if (end >= 0)
        return parseRoot(rootStart, end - rootStart);
    // pugixml blames the end of the text for an element that is never closed; the person
    // reading the message needs that element's start tag.
    if (m_parse.status == XmlParseStatus::EndTagMismatch && open >= 0) {
        m_parse.status = XmlParseStatus::UnclosedElement;
        m_parse.offset = open;
        m_parse.reason = QByteArrayLiteral("Element is not closed");
    }
    return false;
}

// Where the root element that starts at `rootStart` ends, by its tags alone; -1 when it does not.
// Then `*innermostOpen`, when asked for, is the start of the innermost element still open where
// the text ends with every end tag so far matching its start tag, and -1 otherwise.
qsizetype XmlDocument::rootEnd(qsizetype rootStart, qsizetype *innermostOpen) const
{
    const QByteArrayView text(m_text);
    struct Open
    {
        qsizetype start;
        QByteArrayView name;
    };
    std::vector<Open> open; // kept on the heap: a text may nest very deep
    const auto broken = [innermostOpen] {
        if (innermostOpen)
            *innermostOpen = -1;
        return qsizetype(-1);
    };
    qsizetype i = rootStart;
    for (;;) {
        if (i < 0 || i >= text.size()) {
            if (innermostOpen)
                *innermostOpen = open.empty() ? -1 : open.back().start;
            return -1;
        }
        const qsizetype past = skipMarkup(text, i);
        if (past < 0)
            return broken();
        if (past > 0) {
            i = past;
        } else if (text.sliced(i).startsWith("<!")) {
            return broken();
        } else if (i + 1 < text.size() && text[i + 1] == '/') {
            const qsizetype nameStop = nameEnd(text, i + 2);
            const qsizetype end = tagEnd(text, nameStop);
            if (end < 0 || open.empty() || text.sliced(i + 2, nameStop - i - 2) != open.back().name)
                return broken();
            open.pop_back();
            if (open.empty())
                return end;
            i = end;
        } else {
            const qsizetype nameStop = nameEnd(text, i + 1);
            const qsizetype end = tagEnd(text, nameStop);
            if (end < 0 || nameStop == i + 1)
                return broken();
            if (text[end - 2] != '/')
                open.push_back({i, text.sliced(i + 1, nameStop - i - 1)});
            else if (open.empty())
                return end;
            i = end;
        }
        i = text.indexOf('<', i);
    }
}

// pugixml's status, and the start of the markup around the offset where it stopped.
void XmlDocument::setParseError(int pugixmlStatus, qsizetype offset, const char *description)
{
    static constexpr struct
    {
        pugi::xml_parse_status pugixml;
        XmlParseStatus status;
    } statuses[] = {
        {pugi::status_out_of_memory, XmlParseStatus::OutOfMemory},
        {pugi::status_unrecognized_tag, XmlParseStatus::UnrecognizedTag},
        {pugi::status_bad_pi, XmlParseStatus::BadProcessingInstruction},
        {pugi::status_bad_comment, XmlParseStatus::BadComment},
        {pugi::status_bad_cdata, XmlParseStatus::BadCdata},
        {pugi::status_bad_doctype, XmlParseStatus::BadDoctype},
        {pugi::status_bad_pcdata, XmlParseStatus::BadText},
        {pugi::status_bad_start_element, XmlParseStatus::BadStartTag},
        {pugi::status_bad_attribute, XmlParseStatus::BadAttribute},
        {pugi::status_bad_end_element, XmlParseStatus::BadEndTag},
        {pugi::status_end_element_mismatch, XmlParseStatus::EndTagMismatch},
    };
    XmlParseStatus status = XmlParseStatus::NoRoot;
    for (const auto &s : statuses) {
        if (s.pugixml == pugixmlStatus)
            status = s.status;
    }
    const QByteArrayView text(m_text);
    offset = qBound<qsizetype>(0, offset, text.size());
    // pugixml stops inside the markup, or for a tag that is not closed at the next one: the
    // markup starts at the last opener before that.
    // std::string_view, since QByteArrayView::lastIndexOf() of Qt 6.4 misses a match here.
    const auto lastOpener = [&](std::string_view opener, qsizetype before) {
        const std::string_view searched(text.data(), size_t(qMin(before, text.size())));
        const size_t at = searched.rfind(opener);
        return at != std::string_view::npos ? qsizetype(at) : offset;
    };
    switch (status) {
    case XmlParseStatus::BadProcessingInstruction: offset = lastOpener("<?", offset); break;
    case XmlParseStatus::BadComment: offset = lastOpener("<!--", offset); break;
    case XmlParseStatus::BadCdata: offset = lastOpener("<![CDATA[", offset); break;
    case XmlParseStatus::BadDoctype: offset = lastOpener("<!", offset + 1); break; // pugixml points at its '<'
    case XmlParseStatus::UnrecognizedTag:
    case XmlParseStatus::BadStartTag:
    case XmlParseStatus::BadAttribute:
    case XmlParseStatus::BadEndTag:
    case XmlParseStatus::EndTagMismatch: offset = lastOpener("<", offset); break;
    default: break;
    }
    m_parse.wellFormed = false;
    m_parse.status = status;
    m_parse.offset = offset;
    m_parse.reason = QByteArray(description);
}

bool XmlDocument::parseRoot(qsizetype rootStart, qsizetype length)
{
    auto tree = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = tree->load_buffer(
        m_text.constData() + rootStart, size_t(length), pugi::parse_minimal | pugi::parse_embed_pcdata,
        pugi::encoding_utf8);
    if (!result) {
        setParseError(result.status, rootStart + qsizetype(result.offset), result.description());
        return false;
    }
    m_parse = XmlParseResult();
    m_parse.status = XmlParseStatus::WellFormed;
    const pugi::xml_node root = tree->document_element();
    m_treeBase = root.name() - root.offset_debug();
    m_treeStart = rootStart;
    m_treeRoot = handleOf(root);
    m_tree = std::move(tree);
    return true;
}

// Turns pugixml's tree into the own index, the position kept. The ends of the tags are found in
// the text from where pugixml puts the names, each part of the text looked at once.
void XmlDocument::buildIndex()
{
    if (!m_tree)
        return;
    const pugi::xml_node root = m_tree->document_element();
    // Sized before it is filled: a large document would otherwise be copied over and over.
    qsizetype count = 0;
    for (pugi::xml_node node = root; node;) {
        ++count;
        if (const pugi::xml_node child = firstElement(node.first_child())) {
            node = child;
            continue;
        }
        for (; node != root; node = node.parent()) {
            if (const pugi::xml_node next = firstElement(node.next_sibling())) {
                node = next;
                break;
            }
        }
        if (node == root)
            break;
    }
    m_elements.reserve(count);

    const QByteArrayView text(m_text);
    Node parent = kNone, element = kNone, child = kNone;
    const auto add = [&](pugi::xml_node node, int parentIndex) {
        Element e;
        e.start = textOffset(node.name()) - 1;
        const qsizetype nameLength = qsizetype(std::strlen(node.name()));
        e.nameLength = int(qMin<qsizetype>(nameLength, INT_MAX));
        const qsizetype end = tagEnd(text, e.start + 1 + nameLength);
        const bool empty = text[end - 2] == '/';
        e.contentBegin = empty ? end - 2 : end;
        e.endTagBegin = empty ? e.contentBegin : -1; // found when the element is closed
        e.parent = parentIndex;
        const int index = int(m_elements.size());
        m_elements.append(e);
        m_lastStart = e.start;
        const Node handle = handleOf(node);
        parent = handle == m_parent ? index : parent;
        element = handle == m_element ? index : element;
        child = handle == m_child ? index : child;
        return index;
    };
    // Returns the position after the element.
    const auto close = [&](int index, qsizetype from) {
        Element &e = m_elements[index];
        if (e.endTagBegin >= 0)
            return e.contentBegin + 2;
        e.endTagBegin = endTagAt(text, from);
        return tagEnd(text, e.endTagBegin + 2);
    };

    pugi::xml_node node = root;
    int index = add(root, -1);
    for (bool done = false; !done;) {
        if (const pugi::xml_node first = firstElement(node.first_child())) {
            const int added = add(first, index);
            m_elements[index].firstChild = added;
            node = first;
            index = added;
            continue;
        }
        qsizetype end = close(index, m_elements[index].contentBegin);
        for (;;) {
            if (node == root) {
                done = true;
                break;
            }
            if (const pugi::xml_node next = firstElement(node.next_sibling())) {
                const int added = add(next, m_elements[index].parent);
                m_elements[index].next = added;
                node = next;
                index = added;
                break;
            }
            node = node.parent();
            index = m_elements[index].parent;
            end = close(index, end);
        }
    }
    m_parent = parent;
    m_element = element;
    m_child = child;
    m_tree.reset();
    m_treeBase = nullptr;
    m_treeRoot = kNone;
}

void XmlDocument::resetPosition()
{
    m_parent = m_element = m_child = kNone;
}

XmlDocument::Node XmlDocument::firstAmong(Node parent) const
{
    if (parent != kNone)
        return firstChildOf(parent);
    if (m_tree)
        return m_treeRoot;
    return m_elements.isEmpty() ? kNone : 0;
}

XmlDocument::Node XmlDocument::firstChildOf(Node element) const
{
    if (m_tree)
        return handleOf(firstElement(nodeOf(element).first_child()));
    return m_elements[element].firstChild;
}

XmlDocument::Node XmlDocument::nextOf(Node element) const
{
    if (!m_tree)
        return m_elements[element].next;
    // Whatever follows the root is not read.
    if (element == m_treeRoot)
        return kNone;
    return handleOf(firstElement(nodeOf(element).next_sibling()));
}

XmlDocument::Node XmlDocument::parentOf(Node element) const
{
    if (!m_tree)
        return m_elements[element].parent;
    return element == m_treeRoot ? kNone : handleOf(nodeOf(element).parent());
}

QByteArrayView XmlDocument::nameOf(Node element) const
{
    if (element == kNone)
        return {};
    if (m_tree) {
        const char *name = nodeOf(element).name();
        return QByteArrayView(m_text).sliced(textOffset(name), qsizetype(std::strlen(name)));
    }
    const Element &e = m_elements[element];
    return QByteArrayView(m_text).sliced(e.start + 1, e.nameLength);
}

XmlDocument::Node XmlDocument::nextMatching(Node from, QByteArrayView name) const
{
    for (Node e = from; e != kNone; e = nextOf(e)) {
        if (name.isEmpty() || nameOf(e) == name)
            return e;
    }
    return kNone;
}

bool XmlDocument::findElement(QByteArrayView name)
{
    const Node from = m_element != kNone ? nextOf(m_element) : firstAmong(m_parent);
    const Node found = nextMatching(from, name);
    if (found == kNone)
        return false;
    m_element = found;
    m_child = kNone;
    return true;
}

bool XmlDocument::intoElement()
{
    if (m_element == kNone)
        return false;
    m_parent = m_element;
    m_element = m_child;
    m_child = kNone;
    return true;
}

bool XmlDocument::outOfElement()
{
    if (m_parent == kNone)
        return false;
    m_child = m_element;
    m_element = m_parent;
    m_parent = parentOf(m_parent);
    return true;
}

bool XmlDocument::findChildElement(QByteArrayView name)
{
    if (m_element == kNone) {
        m_element = firstAmong(m_parent);
        if (m_element == kNone)
            return false;
    }
    const Node from = m_child != kNone ? nextOf(m_child) : firstChildOf(m_element);
    const Node found = nextMatching(from, name);
    if (found == kNone)
        return false;
    m_child = found;
    return true;
}

QByteArrayView XmlDocument::contentOf(Node element) const
{
    if (element == kNone || firstChildOf(element) != kNone)
        return {};
    const QByteArrayView text(m_text);
    if (m_tree) {
        const QByteArrayView name = nameOf(element);
        return contentBehindName(text, name.data() - text.data() + name.size());
    }
    const Element &e = m_elements[element];
    if (emptyTag(e))
        return {};
    return text.sliced(e.contentBegin, e.endTagBegin - e.contentBegin);
}

QByteArray XmlDocument::dataOf(Node element) const
{
    return contentToData(contentOf(element));
}

QByteArray XmlDocument::contentToData(QByteArrayView content) const
{
    if (m_tree && !content.isEmpty() && !needsDecoding(content)) {
        // The text never changes while the tree serves, so the data can share its bytes (not
        // followed by a zero byte, like any QByteArray::fromRawData) instead of being copied.
        QByteArray shared = m_text;
        shared.data_ptr().ptr += content.data() - m_text.constData();
        shared.data_ptr().size = content.size();
        return shared;
    }
    return contentData(content);
}

bool XmlDocument::needsDecoding(QByteArrayView content)
{
    return !content.isEmpty() && (content.front() == '<' || std::memchr(content.data(), '&', size_t(content.size())));
}

QByteArray XmlDocument::decodedContent(QByteArrayView content)
{
    return contentData(content);
}

void XmlDocument::forEachChildOf(Node element, ChildVisitor visit, void *function) const
{
    if (element == kNone)
        return;
    if (!m_tree) {
        for (Node child = firstChildOf(element); child != kNone; child = nextOf(child)) {
            if (!visit(function, nameOf(child), contentOf(child)))
                return;
        }
        return;
    }
    // As nameOf() and contentOf() find them, with each node looked at once.
    const QByteArrayView text(m_text);
    for (pugi::xml_node node = nodeOf(element).first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        const char *name = node.name();
        const qsizetype nameAt = textOffset(name);
        const qsizetype nameLength = qsizetype(std::strlen(name));
        const QByteArrayView content =
            firstElement(node.first_child()) ? QByteArrayView() : contentBehindName(text, nameAt + nameLength);
        if (!visit(function, text.sliced(nameAt, nameLength), content))
            return;
    }
}

QByteArrayView XmlDocument::childContent() const
{
    return contentOf(m_child);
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
    if (after < 0)
        after = lastChildOf(parent);
    if (after >= 0) {
        m_elements[element].next = m_elements[after].next;
        m_elements[after].next = element;
    } else {
        m_elements[parent].firstChild = element;
    }
}

int XmlDocument::lastChildOf(int parent) const
{
    int last = m_elements[parent].firstChild;
    while (last >= 0 && m_elements[last].next >= 0)
        last = m_elements[last].next;
    return last;
}

qsizetype XmlDocument::endOf(const Element &e) const
{
    return emptyTag(e) ? e.endTagBegin + 2 : tagEnd(m_text, e.endTagBegin + 2);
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
        at = endOf(m_elements[after]);
        while (at < m_text.size() && isBlank(m_text[at]))
            ++at;
    } else if (parent >= 0 && emptyTag(m_elements[parent])) {
        // The first child of an empty element: <X/> becomes <X>, CR LF, the child, </X>.
        Element &p = m_elements[parent];
        const qsizetype slash = p.endTagBegin;
        QByteArray replacement;
        replacement.append('>').append(kLineEnd);
        at = slash + replacement.size();
        replacement.append(element).append(kLineEnd);
        const qsizetype endTag = slash + replacement.size();
        replacement.append("</").append(nameOf(parent)).append('>');
        const qsizetype oldEnd = endOf(p);
        m_text.replace(slash, 2, replacement);
        shiftAfterInsert(oldEnd, replacement.size() - 2, p.parent);
        Element &converted = m_elements[parent];
        converted.contentBegin = slash + 1;
        converted.endTagBegin = endTag;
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
    m_lastStart = qMax(m_lastStart, at);

    const int index = int(m_elements.size());
    m_elements.append(e);
    linkChild(parent, after, index);
    return index;
}

bool XmlDocument::addElement(QByteArrayView name, QByteArrayView data)
{
    if (m_parent == kNone && firstAmong(kNone) != kNone)
        return false;
    buildIndex();
    m_element = insertElement(int(m_parent), int(m_element), name, data);
    m_child = -1;
    return true;
}

bool XmlDocument::addChildElement(QByteArrayView name, QByteArrayView data)
{
    if (m_element == kNone)
        return false;
    buildIndex();
    m_child = insertElement(int(m_element), int(m_child), name, data);
    return true;
}

} // namespace orvanta
