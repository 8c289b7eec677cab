#include "xmldocument.h"

#include "largebuffer.h"

#include <pugixml.hpp>

#include <QtAlgorithms>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace orvanta {
namespace {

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
    while (i < text.size() && !XmlDocument::isBlank(text[i]) && text[i] != '/' && text[i] != '>')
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

// The first '<' at or after `from`, -1 for none; `*ampersand` tells whether an '&' comes before
// it. Both are looked for in one pass, eight bytes at a time, so that a value is scanned once
// rather than once for its end and again for entities.
Q_ALWAYS_INLINE qsizetype lessThanAt(QByteArrayView text, qsizetype from, bool *ampersand)
{
    constexpr quint64 ones = 0x0101010101010101;
    // Sets the high bit of each byte of `word` that equals `c`. A byte can be marked wrongly only
    // above a byte that really matches, so the lowest mark is always right, and an '&' marked
    // below the first '<' is really there.
    const auto bytesOf = [](quint64 word, char c) {
        const quint64 x = word ^ (ones * uchar(c));
        return (x - ones) & ~x & (ones << 7);
    };
    const char *data = text.data();
    quint64 amps = 0;
    qsizetype i = from;
    for (; i + 8 <= text.size(); i += 8) {
        const quint64 word = qFromLittleEndian<quint64>(data + i);
        const quint64 lessThan = bytesOf(word, '<');
        if (lessThan) {
            const quint64 before = (lessThan & (~lessThan + 1)) - 1;
            *ampersand = (amps | (bytesOf(word, '&') & before)) != 0;
            return i + qCountTrailingZeroBits(lessThan) / 8;
        }
        amps |= bytesOf(word, '&');
    }
    *ampersand = amps != 0;
    for (; i < text.size(); ++i) {
        if (data[i] == '<')
            return i;
        *ampersand = *ampersand || data[i] == '&';
    }
    return -1;
}

struct Content
{
    QByteArrayView text;
    bool encoded = false; // as XmlDocument::needsDecoding() tells
};

pugi::xml_node firstElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

// The rest of contentBehindName() for content that does not run straight to an end tag.
Q_NEVER_INLINE Content contentAroundMarkup(QByteArrayView text, qsizetype contentBegin, pugi::xml_node element)
{
    if (firstElement(element.first_child()))
        return {};
    const QByteArrayView content = text.sliced(contentBegin, endTagAt(text, contentBegin) - contentBegin);
    return {content, XmlDocument::needsDecoding(content)};
}

// The content of `element`, whose name ends at `nameEnd` in the text: empty for an empty-element
// tag or an element with child elements.
Q_ALWAYS_INLINE Content contentBehindName(QByteArrayView text, qsizetype nameEnd, pugi::xml_node element)
{
    // A '>' right behind the name, as in every tag without attributes, needs no scan.
    const qsizetype contentBegin = text[nameEnd] == '>' ? nameEnd + 1 : tagEnd(text, nameEnd);
    // The text is well-formed, so the tag is closed, at least by the '>' behind its name.
    Q_ASSERT(contentBegin >= nameEnd + 1 && nameEnd >= 2);
    if (text[contentBegin - 2] == '/')
        return {};
    bool ampersand = false;
    const qsizetype end = lessThanAt(text, contentBegin, &ampersand);
    Q_ASSERT(end >= 0);
    // Text up to an end tag, as nearly every value is: that tag is the element's own, so it has
    // no child elements.
    if (end + 1 < text.size() && text[end + 1] == '/')
        return {text.sliced(contentBegin, end - contentBegin), ampersand};
    return contentAroundMarkup(text, contentBegin, element);
}

pugi::xml_node nodeOf(qintptr node)
{
    return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct *>(node));
}

qintptr handleOf(pugi::xml_node node)
{
    return node ? reinterpret_cast<qintptr>(node.internal_object()) : -1;
}

// The copy of the text that pugixml parses in place, writing zero bytes into it as it goes.
class ParseCopy
{
public:
    ParseCopy() = default;
    ParseCopy(const ParseCopy &) = delete;
    ParseCopy &operator=(const ParseCopy &) = delete;
    ~ParseCopy()
    {
        if (m_mapped)
            largebuffer::release(m_data, m_mapped);
        else
            std::free(m_data);
    }

    // False when there is no memory for it.
    bool copy(QByteArrayView text)
    {
        Q_ASSERT(!m_data);
        const size_t size = size_t(text.size()) + 1;
        m_data = largebuffer::allocate(size, &m_mapped);
        if (!m_data)
            m_data = static_cast<char *>(std::malloc(size));
        if (!m_data)
            return false;
        std::memcpy(m_data, text.data(), size - 1);
        m_data[size - 1] = 0;
        return true;
    }
    char *data() const { return m_data; }

private:
    char *m_data = nullptr;
    size_t m_mapped = 0; // the length largebuffer mapped for m_data; 0 when malloc gave it
};

// pugixml's tree of the text, and the copy it was parsed in, which the tree's names point into.
struct ParsedText
{
    ParseCopy copy;
    pugi::xml_document tree; // destroyed before the copy
};

} // namespace

bool XmlDocument::setDocument(QByteArray text)
{
    m_text = std::move(text);
    m_tree.reset();
    m_treeBase = nullptr;
    m_treeRoot = kNone;
    m_parse = XmlParseResult();
    resetPosition();
    m_parse.wellFormed = parse();
    if (!m_parse.wellFormed) {
        m_tree.reset();
        m_treeRoot = kNone;
    }
    return m_parse.wellFormed;
}

// Text, declarations and comments before the root are skipped; from the root's start tag on,
// pugixml parses the text once. Nothing after the root's end tag counts, so when pugixml fails
// after the root, the root alone is parsed again. When the root never ends, the fault is where
// pugixml stopped.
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
    // pugixml reports an element that is never closed at the end of the text; the user needs to
    // see that element's start tag instead.
    if (m_parse.status == XmlParseStatus::EndTagMismatch && open >= 0) {
        m_parse.status = XmlParseStatus::UnclosedElement;
        m_parse.offset = open;
        m_parse.inLastMarkup = true;
        m_parse.reason = QByteArrayLiteral("Element is not closed");
    }
    return false;
}

// Where the root element that starts at `rootStart` ends, judged by its tags alone; -1 when it
// does not end. In that case `*innermostOpen`, if asked for, is set to the start of the innermost
// element still open at the end of the text, provided every end tag so far matched its start
// tag, and to -1 otherwise.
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

// Records pugixml's failure as ours, with the offset moved back from where pugixml stopped to the
// start of the markup it stopped in.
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
    m_parse.inLastMarkup = offset >= qMax<qsizetype>(0, text.lastIndexOf('<'));
    // pugixml stops inside the broken markup, or, for a tag that is not closed, at the next one;
    // either way the broken markup starts at the last opener before that point.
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
    auto parsed = std::make_shared<ParsedText>();
    constexpr unsigned options = pugi::parse_minimal | pugi::parse_embed_pcdata;
    const QByteArrayView text = QByteArrayView(m_text).sliced(rootStart, length);
    // The same copy that pugixml would make itself, ended by a zero byte as pugixml ends its own.
    // When there is no memory for it, load_buffer() tries and reports the lack of memory itself.
    const pugi::xml_parse_result result = parsed->copy.copy(text)
            ? parsed->tree.load_buffer_inplace(parsed->copy.data(), size_t(length) + 1, options, pugi::encoding_utf8)
            : parsed->tree.load_buffer(text.data(), size_t(length), options, pugi::encoding_utf8);
    if (!result) {
        setParseError(result.status, rootStart + qsizetype(result.offset), result.description());
        return false;
    }
    m_parse = XmlParseResult();
    m_parse.status = XmlParseStatus::WellFormed;
    const pugi::xml_node root = parsed->tree.document_element();
    // A parse that keeps its nodes' offsets (parse_embed_pcdata does not drop them) has one for
    // the root.
    Q_ASSERT(root.offset_debug() >= 0);
    m_treeBase = root.name() - root.offset_debug();
    m_treeStart = rootStart;
    m_treeRoot = handleOf(root);
    m_tree = std::shared_ptr<const pugi::xml_document>(parsed, &parsed->tree);
    return true;
}

void XmlDocument::resetPosition()
{
    m_parent = m_element = m_child = kNone;
}

XmlDocument::Node XmlDocument::firstAmong(Node parent) const
{
    return parent != kNone ? firstChildOf(parent) : m_treeRoot;
}

XmlDocument::Node XmlDocument::firstChildOf(Node element) const
{
    return handleOf(firstElement(nodeOf(element).first_child()));
}

XmlDocument::Node XmlDocument::nextOf(Node element) const
{
    // Whatever follows the root is not read.
    if (element == m_treeRoot)
        return kNone;
    return handleOf(firstElement(nodeOf(element).next_sibling()));
}

XmlDocument::Node XmlDocument::parentOf(Node element) const
{
    return element == m_treeRoot ? kNone : handleOf(nodeOf(element).parent());
}

QByteArrayView XmlDocument::nameOf(Node element) const
{
    if (element == kNone)
        return {};
    const char *name = nodeOf(element).name();
    return QByteArrayView(m_text).sliced(textOffset(name), qsizetype(std::strlen(name)));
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
    if (element == kNone)
        return {};
    const QByteArrayView text(m_text);
    const QByteArrayView name = nameOf(element);
    return contentBehindName(text, name.data() - text.data() + name.size(), nodeOf(element)).text;
}

QByteArray XmlDocument::dataOf(Node element) const
{
    return decodedContent(contentOf(element));
}

bool XmlDocument::needsDecoding(QByteArrayView content)
{
    return !content.isEmpty() && (content.front() == '<' || std::memchr(content.data(), '&', size_t(content.size())));
}

QByteArray XmlDocument::decodedContent(QByteArrayView content)
{
    if (!needsDecoding(content))
        return content.toByteArray(); // the common case: a copy and nothing else
    constexpr QByteArrayView cdataOpen("<![CDATA[");
    if (content.startsWith(cdataOpen)) {
        const qsizetype close = content.indexOf("]]>", cdataOpen.size());
        Q_ASSERT(close >= 0); // the text is well-formed
        return content.sliced(cdataOpen.size(), close - cdataOpen.size()).toByteArray();
    }
    return decodeEntities(content);
}

void XmlDocument::forEachChildOf(Node element, ChildVisitor visit, void *function, bool withContent) const
{
    if (element == kNone)
        return;
    // Finds names and contents as nameOf() and contentOf() do, but looks at each node once, with
    // three calls into pugixml for each child; a null type marks the end of the list.
    const QByteArrayView text(m_text);
    for (pugi::xml_node node = nodeOf(element).first_child();; node = node.next_sibling()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_null)
            return;
        if (type != pugi::node_element)
            continue;
        const char *name = node.name();
        const qsizetype nameAt = textOffset(name);
        const qsizetype nameLength = qsizetype(std::strlen(name));
        const Content content = withContent ? contentBehindName(text, nameAt + nameLength, node) : Content();
        if (!visit(function, text.sliced(nameAt, nameLength), content.text, content.encoded))
            return;
    }
}

qsizetype XmlDocument::childElementCount() const
{
    qsizetype count = 0;
    if (m_element == kNone)
        return count;
    for (pugi::xml_node node = nodeOf(m_element).first_child();; node = node.next_sibling()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_null)
            return count;
        count += type == pugi::node_element;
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

bool XmlDocument::isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

} // namespace orvanta
