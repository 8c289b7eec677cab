#include "configurationcheck.h"

#include "codepage.h"
#include "documentwriter.h"
#include "fieldvalue.h"
#include "xmldocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <new>
#include <unordered_map>

namespace orvanta {
namespace {

using Kind = CheckFinding::Kind;

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && XmlDocument::isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && XmlDocument::isBlank(text.back()))
        text.chop(1);
    return text;
}

class MarkupWalk
{
public:
    MarkupWalk(const QByteArray &text, QVector<CheckFinding> &findings) : m_text(text), m_findings(findings) {}

    void run()
    {
        pugi::xml_document document;
        // Fragment: text around the root is kept as nodes, so that it can be told. Without
        // escapes and line-end conversion, values stand as they are in the text.
        const unsigned options = pugi::parse_minimal | pugi::parse_pi | pugi::parse_comments
                | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_cdata | pugi::parse_fragment;
        const pugi::xml_parse_result parsed =
                document.load_buffer(m_text.constData(), size_t(m_text.size()), options, pugi::encoding_utf8);
        pugi::xml_node root;
        for (const pugi::xml_node node : document.children()) {
            switch (node.type()) {
            case pugi::node_element:
                if (!root) {
                    root = node;
                    walkRoot(root);
                } else {
                    tell(node, Kind::Element, QStringLiteral("element <%1> behind the root's end is not read").arg(nameOf(node)));
                }
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                tell(node, Kind::Text, root ? latin1("text behind the root's end is not read")
                                            : latin1("text before the root is not written back"));
                break;
            default:
                tellMarkup(node);
            }
        }
        // Running out of memory is no fault of the text: told as what it is, never as a finding.
        if (parsed.status == pugi::status_out_of_memory)
            throw std::bad_alloc();
        // The kit judged the root well-formed, so pugixml stopped before or behind it.
        if (!parsed) {
            // pugixml may point one past the end, at the terminator it adds.
            CheckFinding finding{qMin(qsizetype(parsed.offset), qsizetype(m_text.size())),
                                 root ? latin1("markup behind the root's end is not read")
                                      : latin1("markup before the root is not written back")};
            finding.kind = Kind::Markup;
            m_findings.append(finding);
        }
    }

    // The offset of value element `n` of a section, or -1 when the section has none of that number.
    qsizetype valueAt(Section section, qint64 n) const
    {
        const auto found = m_values[size_t(section)].find(n);
        return found == m_values[size_t(section)].end() ? -1 : found->second;
    }

private:
    void walkRoot(const pugi::xml_node root)
    {
        bool sawMark = false;
        for (const pugi::xml_node node : root.children()) {
            switch (node.type()) {
            case pugi::node_element: {
                const SectionFormat *format = nullptr;
                for (const SectionFormat &f : kSectionFormats) {
                    if (QByteArrayView(node.name()) == f.element)
                        format = &f;
                }
                if (!format) {
                    tell(node, Kind::Element, QStringLiteral("element <%1> is not written back").arg(nameOf(node)));
                } else if (m_sections[size_t(format->section)] >= 0) {
                    tell(node, Kind::Element, QStringLiteral("a second <%1> is not read").arg(nameOf(node)));
                } else {
                    m_sections[size_t(format->section)] = offsetOf(node);
                    walkSection(*format, node);
                }
                break;
            }
            case pugi::node_pcdata:
                // The root's own text, which every save writes.
                if (!sawMark && trimmedBlanks(node.value()) == kRootText) {
                    sawMark = true;
                    break;
                }
                tell(node, Kind::Text, latin1("text in the root is not written back"));
                break;
            case pugi::node_cdata:
                tell(node, Kind::Text, latin1("text in the root is not written back"));
                break;
            default:
                tellMarkup(node);
            }
        }
    }

    void walkSection(const SectionFormat &format, const pugi::xml_node section)
    {
        std::unordered_map<qint64, qsizetype> &values = m_values[size_t(format.section)];
        qsizetype count = 0;
        for (const pugi::xml_node node : section.children())
            count += node.type() == pugi::node_element && valueNumber(node.name()) != 0;
        const qint64 limit = valueNumberLimit(count);
        FirstOfEachNumber firstOfEach;
        for (const pugi::xml_node node : section.children()) {
            switch (node.type()) {
            case pugi::node_element: {
                const qint64 n = valueNumber(node.name());
                if (n == 0) {
                    tell(node, Kind::Element, QStringLiteral("element <%1> is not written back").arg(nameOf(node)));
                } else if (n > limit) {
                    tell(node, Kind::FarValue, QStringLiteral("<%1> stands behind the end of <%2>: its number is beyond %3, twice the "
                                              "section's %4 value elements and 1000; no save writes it")
                                       .arg(nameOf(node), nameOf(section)).arg(limit).arg(count));
                } else if (!firstOfEach.take(n)) {
                    tell(node, Kind::Element, QStringLiteral("a second <%1> is not read").arg(nameOf(node)));
                } else {
                    values.emplace(n, offsetOf(node));
                    walkValue(node);
                }
                break;
            }
            case pugi::node_pcdata:
            case pugi::node_cdata:
                tell(node, Kind::Text, QStringLiteral("text in <%1> is not written back").arg(nameOf(section)));
                break;
            default:
                tellMarkup(node);
            }
        }
    }

    // A value is its text; an element among it empties the value. What other markup in a value
    // becomes is told from the value's content (valueFindings()).
    void walkValue(const pugi::xml_node value)
    {
        for (const pugi::xml_node node : value.children()) {
            if (node.type() == pugi::node_element)
                tell(node, Kind::ElementInValue, QStringLiteral("element <%1> inside <%2> is not written back").arg(nameOf(node), nameOf(value)));
        }
    }

    void tellMarkup(const pugi::xml_node node)
    {
        switch (node.type()) {
        case pugi::node_comment:
            tell(node, Kind::Comment, latin1("comment is not written back"));
            break;
        case pugi::node_pi:
            tell(node, Kind::ProcessingInstruction,
                 QStringLiteral("processing instruction <?%1?> is not written back").arg(nameOf(node)));
            break;
        case pugi::node_doctype:
            tell(node, Kind::DocumentType, latin1("document type declaration is not written back"));
            break;
        default: // the declaration: another one is layout
            break;
        }
    }

    void tell(const pugi::xml_node node, Kind kind, const QString &what)
    {
        CheckFinding finding{offsetOf(node), what};
        finding.kind = kind;
        if (node.type() == pugi::node_element || node.type() == pugi::node_pi)
            finding.element = fromCp1251(node.name());
        m_findings.append(finding);
    }

    // The name as a finding's words tell it, cut; the finding's element keeps it whole.
    static QString nameOf(const pugi::xml_node node) { return shownName(QByteArrayView(node.name())); }

    // pugixml gives the place of a node's name or value; the node's markup starts before it, by
    // the length of the markup's opener (the lead).
    qsizetype offsetOf(const pugi::xml_node node)
    {
        qsizetype at = qsizetype(node.offset_debug());
        qsizetype lead = 0;
        switch (node.type()) {
        case pugi::node_element: lead = QByteArrayView("<").size(); break;
        case pugi::node_pi:
        case pugi::node_declaration: lead = QByteArrayView("<?").size(); break;
        case pugi::node_comment: lead = QByteArrayView("<!--").size(); break;
        case pugi::node_cdata: lead = QByteArrayView("<![CDATA[").size(); break;
        default: break;
        }
        if (at < 0) // a node without name or value: the place of the one before
            return m_lastOffset;
        at = qMax<qsizetype>(0, at - lead);
        if (node.type() == pugi::node_pcdata) {
            while (at < m_text.size() && XmlDocument::isBlank(m_text[at]))
                ++at;
        }
        m_lastOffset = at;
        return at;
    }

    const QByteArray &m_text;
    QVector<CheckFinding> &m_findings;
    // Not QHash: its growth cannot report running out of memory, std's throws bad_alloc.
    std::unordered_map<qint64, qsizetype> m_values[kSectionFormats.size()];
    qsizetype m_sections[kSectionFormats.size()] = {-1, -1, -1};
    qsizetype m_lastOffset = 0;
};

// Where the next well-formed numeric character reference ("&#" and decimal digits, or "&#x" and
// hexadecimal digits, then ";") starts in `content` from `from`, with its length in `*length`;
// -1 where none follows.
qsizetype nextNumericReference(QByteArrayView content, qsizetype from, qsizetype *length)
{
    for (qsizetype at = content.indexOf("&#", from); at >= 0; at = content.indexOf("&#", at + 1)) {
        qsizetype digits = at + 2;
        const bool hex = digits < content.size() && content[digits] == 'x';
        digits += hex;
        qsizetype end = digits;
        while (end < content.size() && (hex ? isxdigit(uchar(content[end])) : isdigit(uchar(content[end]))))
            ++end;
        if (end > digits && end < content.size() && content[end] == ';') {
            *length = end + 1 - at;
            return at;
        }
    }
    return -1;
}

// What the saves make of what stands inside a value:
// - the data of a value that opens with a CDATA section is that section's text alone, and any
//   other value is taken whole as text, its comments, processing instructions and CDATA sections
//   included, and written back escaped;
// - a numeric character reference stays its own text and is written back escaped;
// - a field that the section's save writes from its listed fields and that holds a control
//   character refuses that save.
void valueFindings(const ConfigurationFile &file, QVector<CheckFinding> &findings)
{
    constexpr QByteArrayView cdataOpen("<![CDATA[");
    constexpr QByteArrayView cdataClose("]]>");
    const QByteArrayView text(file.text());
    for (const SectionFormat &format : kSectionFormats) {
        const SectionContent content = file.section(format.section);
        // The fields a save of this section writes from its rows, where they are not changed.
        const auto listed = [&](qint64 n) {
            if (n < format.firstValueNumber)
                return false;
            const qint64 f = format.fieldOf(n);
            return f < content.readCount && !content.fields.at(f).dataCode.isEmpty();
        };
        const QString element = QString::fromLatin1(format.element.toByteArray());
        FirstOfEachNumber firstOfEach;
        file.forEachValueElement(format.section, [&](qint64 n, QByteArrayView value) {
            if (!firstOfEach.take(n) || value.isEmpty())
                return true;
            // Made only for a finding: a file holds millions of values and few findings.
            const auto name = [&] { return QStringLiteral("<P%1> of <%2>").arg(n).arg(element); };
            const qsizetype begin = value.data() - text.data();
            const auto tell = [&](qsizetype at, Kind kind, const QString &what, unsigned lostBy) {
                CheckFinding finding{begin + at, what, lostBy};
                finding.kind = kind;
                finding.element = QStringLiteral("P%1").arg(n);
                if (kind == Kind::ControlCharacter) {
                    finding.field = format.fieldOf(n) + 1;
                    finding.dataCode = content.fields.at(finding.field - 1).dataCode;
                }
                findings.append(finding);
            };
            if (listed(n)) {
                if (const ValueFault control = storedValueFault(value)) {
                    const QString code = QStringLiteral("%1").arg(uint(control.character), 4, 16, QLatin1Char('0')).toUpper();
                    tell(control.at, Kind::ControlCharacter,
                         QStringLiteral("field %1 of the %2 section (%3) holds control character U+%4, which XML "
                                        "cannot hold; saving the %2 section is refused")
                                 .arg(format.fieldOf(n) + 1)
                                 .arg(QString::fromLatin1(format.title), element, code),
                         0);
                }
            }
            if (value.startsWith(cdataOpen)) {
                const qsizetype behind = value.indexOf(cdataClose, cdataOpen.size()) + cdataClose.size();
                Q_ASSERT(behind >= cdataClose.size()); // the text is well-formed
                if (behind < value.size())
                    tell(behind, Kind::Text, QStringLiteral("text behind the CDATA section that opens %1 is dropped").arg(name()),
                         CheckFinding::kAllSections);
                return true;
            }
            static constexpr struct { QByteArrayView opener; const char *what; } kinds[] = {
                {"<!--", "comment"}, {"<?", "processing instruction"}, {"<![CDATA[", "CDATA section"},
            };
            for (qsizetype at = value.indexOf('<'); at >= 0; at = value.indexOf('<', at + 1)) {
                for (const auto &kind : kinds) {
                    if (value.sliced(at).startsWith(kind.opener)) {
                        tell(at, Kind::MarkupInValue,
                             QStringLiteral("%1 inside %2 is written back as escaped text").arg(latin1(kind.what), name()),
                             CheckFinding::kAllSections);
                        break;
                    }
                }
            }
            qsizetype length = 0;
            for (qsizetype at = nextNumericReference(value, 0, &length); at >= 0;
                 at = nextNumericReference(value, at + length, &length)) {
                const QByteArrayView reference = value.sliced(at, length);
                tell(at, Kind::NumericReference,
                     QStringLiteral("%1 is read as its text; a save writes it as &amp;%2")
                             .arg(shownName(reference), shownName(reference.sliced(1))),
                     0);
            }
            return true;
        });
    }
}

// A marker that is there but empty is written as "1" by every save.
void markerFindings(const ConfigurationFile &file, const MarkupWalk &walk, QVector<CheckFinding> &findings)
{
    for (const SectionFormat &format : kSectionFormats) {
        const qsizetype at = walk.valueAt(format.section, 1);
        if (format.hasMarker && at >= 0 && file.section(format.section).marker.isEmpty()) {
            CheckFinding finding{at, QStringLiteral("the marker <P1> of <%1> is empty; every save writes \"%2\"")
                                             .arg(QString::fromLatin1(format.element.toByteArray()),
                                                  QString::fromLatin1(kMarker.toByteArray()))};
            finding.kind = Kind::EmptyMarker;
            finding.element = QStringLiteral("P1");
            findings.append(finding);
        }
    }
}

// The fields that the section's own save drops: those behind its end, and those without a code.
void fieldFindings(const ConfigurationFile &file, const MarkupWalk &walk, QVector<CheckFinding> &findings)
{
    for (const SectionFormat &format : kSectionFormats) {
        const SectionContent content = file.section(format.section);
        const qsizetype firstBehind = content.fields.size() - (content.behindEnd - content.beyondReach);
        for (qsizetype f = 0; f < content.fields.size(); ++f) {
            const bool behind = f >= firstBehind;
            if (!behind && (f >= content.readCount || !content.fields.at(f).dataCode.isEmpty()))
                continue;
            qsizetype at = -1;
            for (int j = 0; j < format.valuesPerField; ++j) {
                const qsizetype v = walk.valueAt(format.section, format.firstValueNumber + f * format.valuesPerField + j);
                if (v >= 0 && (at < 0 || v < at))
                    at = v;
            }
            if (at < 0)
                continue; // no value element of it stands in the file
            const QString title = QString::fromLatin1(format.title);
            const QString element = QString::fromLatin1(format.element.toByteArray());
            // The other saves carry the field as it was read; only the section's own save drops it.
            CheckFinding finding{at,
                             (behind ? QStringLiteral("field %1 of the %2 section (%3) stands behind the section's end; "
                                                      "saving the %2 section drops it")
                                     : QStringLiteral("field %1 of the %2 section (%3) has no data code; "
                                                      "saving the %2 section drops it"))
                                     .arg(f + 1).arg(title, element),
                             CheckFinding::sectionBit(format.section)};
            finding.kind = behind ? Kind::FieldBehindEnd : Kind::FieldWithoutCode;
            finding.field = f + 1;
            finding.dataCode = content.fields.at(f).dataCode;
            findings.append(finding);
        }
    }
}

// Everything a save changes, layout aside, in no particular order: what it loses, and what it
// writes otherwise or refuses (no loss of any section).
QVector<CheckFinding> lostFindings(const ConfigurationFile &file)
{
    QVector<CheckFinding> findings;
    if (file.textBehindZeroAt() >= 0)
        findings.append({file.zeroByteAt(), latin1("zero byte: the text ends here; what stands behind it is dropped"),
                         CheckFinding::kAllSections, Kind::TextBehindZero});
    for (const ReplacedCharacter &c : file.replacedCharacters()) {
        const QString code = QStringLiteral("%1").arg(uint(c.character), 4, 16, QLatin1Char('0')).toUpper();
        findings.append({c.offset, QStringLiteral("character U+%1 is not in code page 1251 and becomes \"?\"").arg(code),
                         CheckFinding::kAllSections, Kind::ReplacedCharacter});
    }
    const QByteArray &text = file.text();
    if (!text.isEmpty()) {
        MarkupWalk walk(text, findings);
        walk.run();
        valueFindings(file, findings);
        markerFindings(file, walk, findings);
        fieldFindings(file, walk, findings);
    }
    return findings;
}

void keepKind(QVector<CheckFinding> &findings, Kind kind)
{
    findings.erase(std::remove_if(findings.begin(), findings.end(), [kind](const CheckFinding &f) { return f.kind != kind; }),
                   findings.end());
}

void sortByPlace(QVector<CheckFinding> &findings)
{
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding &a, const CheckFinding &b) { return a.offset < b.offset; });
}

// The scan took the file's bytes whole: it stands as every save writes it.
bool scannedWhole(const QByteArray &bytes, const ConfigurationFile &file)
{
    return file.isScanned() && bytes.size() == file.text().size()
            && (bytes.constData() == file.text().constData() || bytes == file.text());
}

} // namespace

namespace {

constexpr qsizetype kLongestNameShown = 80;

} // namespace

QString shownName(QStringView name)
{
    if (name.size() <= kLongestNameShown)
        return name.toString();
    return name.first(kLongestNameShown).toString() + QChar(0x2026);
}

QString shownName(QByteArrayView cp1251)
{
    // One character more than is shown tells that the name is cut, and no more is decoded.
    return shownName(fromCp1251(cp1251.first(qMin(cp1251.size(), kLongestNameShown + 1))));
}

QVector<CheckFinding> checkConfiguration(const QByteArray &bytes, const ConfigurationFile &file)
{
    if (scannedWhole(bytes, file))
        return {};
    // Each save is made and compared in turn: only where it first parts from the file is kept.
    const QByteArray &text = file.text();
    qsizetype firstLayoutDifference = -1;
    const bool converted = file.isUtf16() || file.isUtf8();
    bool unchanged = !converted;
    for (const SectionFormat &format : kSectionFormats) {
        const qsizetype at = firstDifferenceOfSave(format.section, file.listedFields(format.section), file,
                                                   converted ? text : bytes);
        unchanged = unchanged && at < 0;
        if (at >= 0 && (firstLayoutDifference < 0 || at < firstLayoutDifference))
            firstLayoutDifference = at;
    }
    if (unchanged) {
        // Written back as it stands, yet a save of the section that holds a control character
        // refuses it.
        if (!storedValueFault(text))
            return {};
        QVector<CheckFinding> findings;
        valueFindings(file, findings);
        keepKind(findings, Kind::ControlCharacter);
        sortByPlace(findings);
        return findings;
    }

    QVector<CheckFinding> findings = lostFindings(file);
    if (file.isUtf8())
        findings.append({0, latin1("the text is UTF-8; a save writes code page 1251"), 0});
    // A control character changes no byte of what a save writes.
    if (std::all_of(findings.begin(), findings.end(), [](const CheckFinding &f) { return f.kind == Kind::ControlCharacter; })) {
        // Layout alone: one line where the first save parts from the text.
        if (firstLayoutDifference < 0)
            findings.append({0, latin1("the text is UTF-16; a save writes code page 1251"), 0});
        else
            findings.append({firstLayoutDifference, latin1("layout differs from what a save writes"), 0});
    }
    sortByPlace(findings);
    return findings;
}

QVector<CheckFinding> numericReferences(const ConfigurationFile &file)
{
    QVector<CheckFinding> findings;
    // The scan takes no "&#": a file it took holds no reference.
    if (file.text().isEmpty() || file.isScanned())
        return findings;
    valueFindings(file, findings);
    keepKind(findings, Kind::NumericReference);
    sortByPlace(findings);
    return findings;
}

QVector<CheckFinding> sectionLosses(const QByteArray &bytes, const ConfigurationFile &file, Section section)
{
    return sectionLosses(bytes, file, section, file.listedFields(section));
}

QVector<CheckFinding> sectionLosses(const QByteArray &bytes, const ConfigurationFile &file, Section section,
                                    const SectionRows &listed)
{
    // A save that writes the file back as it stands loses nothing; that costs one save made
    // and compared, not the walks of check.
    if (scannedWhole(bytes, file))
        return {};
    if (!file.isUtf16() && !file.isUtf8() && firstDifferenceOfSave(section, listed, file, bytes) < 0)
        return {};
    return sectionLossesOfChangedSave(file, section);
}

QVector<CheckFinding> sectionLossesOfChangedSave(const ConfigurationFile &file, Section section)
{
    return lossesOfChangedSave(file, CheckFinding::sectionBit(section));
}

QVector<CheckFinding> lossesOfChangedSave(const ConfigurationFile &file, unsigned sections)
{
    QVector<CheckFinding> findings = lostFindings(file);
    findings.erase(std::remove_if(findings.begin(), findings.end(),
                                  [sections](const CheckFinding &f) { return (f.lostBy & sections) == 0; }),
                   findings.end());
    sortByPlace(findings);
    return findings;
}

} // namespace orvanta
