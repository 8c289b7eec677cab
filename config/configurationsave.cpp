#include "configurationsave.h"

#include "xmldocument.h"

#include <QSaveFile>

#include <array>
#include <cstring>

namespace orvanta {
namespace {

SaveFaultInjector &faultInjector()
{
    static SaveFaultInjector injector;
    return injector;
}

bool injectedFault(SaveStep step)
{
    const SaveFaultInjector &injector = faultInjector();
    return injector && injector(step);
}

constexpr QByteArrayView kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
constexpr QByteArrayView kRoot = "ZIRErire";
constexpr QByteArrayView kRootText = "VudaDov";

// One section as it is written: the marker, when the section has one, then the fields' values.
struct WrittenSection
{
    bool hasMarker = false;
    QByteArray marker;
    SectionRows rows;
    int valuesPerField = 0;

    template<typename Function>
    void forEachValue(Function &&function) const
    {
        if (hasMarker)
            function(marker);
        for (const DictFieldRow &row : rows) {
            for (int j = 0; j < valuesPerField; ++j)
                function(row.value(j));
        }
    }
};

// The value elements P1, P2, ... one a line, as the kit's additions write them: an empty value as
// an empty-element tag, any other with '<', '&' and '>' escaped.
class ValueWriter
{
public:
    // The text is sized for everything without escapes, which are rare; they make it grow.
    static qsizetype sizeOf(const WrittenSection &section)
    {
        qsizetype size = 0;
        qint64 number = 1;
        qsizetype digits = 1;
        qint64 nextPower = 10;
        section.forEachValue([&](const QByteArray &value) {
            if (number++ == nextPower) {
                ++digits;
                nextPower *= 10;
            }
            size += value.isEmpty() ? digits + 6 : 2 * digits + 9 + value.size();
        });
        return size;
    }

    ValueWriter(QByteArray &text, qsizetype at) : m_text(text), m_base(text.data()), m_size(text.size())
    {
        restartAt(at);
    }
    qsizetype end() const { return m_at; }

    // Writes again from `at`, from P1.
    void restartAt(qsizetype at)
    {
        m_at = at;
        m_first = m_digits + sizeof m_digits - 1;
        *m_first = '0';
    }

    void write(const WrittenSection &section)
    {
        section.forEachValue([this](const QByteArray &value) { add(value); });
    }

    void add(QByteArrayView value)
    {
        const QByteArrayView name = nextName();
        // Room for the worst case: every byte escaped as "&amp;".
        const qsizetype room = 2 * name.size() + 9 + 5 * value.size();
        if (m_at + room > m_size) {
            m_text.resize(qMax(m_at + room, 2 * m_text.size()));
            m_base = m_text.data();
            m_size = m_text.size();
        }
        char *out = m_base + m_at;
        const auto put = [&out](QByteArrayView bytes) {
            std::memcpy(out, bytes.data(), size_t(bytes.size()));
            out += bytes.size();
        };
        put("<P");
        put(name);
        if (value.isEmpty()) {
            put("/>\r\n");
        } else {
            *out++ = '>';
            // Most values hold none of the three: memchr finds that faster than a loop by byte.
            const char *from = value.data();
            const char *const end = from + value.size();
            for (;;) {
                const char *special = end;
                for (const char c : {'<', '&', '>'}) {
                    if (const void *at = std::memchr(from, c, size_t(special - from)))
                        special = static_cast<const char *>(at);
                }
                put(QByteArrayView(from, special));
                if (special == end)
                    break;
                put(*special == '<' ? "&lt;" : *special == '&' ? "&amp;" : "&gt;");
                from = special + 1;
            }
            put("</P");
            put(name);
            put(">\r\n");
        }
        m_at = out - m_base;
    }

private:
    // The decimal number of the next value element, counted up in place.
    QByteArrayView nextName()
    {
        char *last = m_digits + sizeof m_digits - 1;
        char *digit = last;
        while (digit >= m_first && *digit == '9')
            *digit-- = '0';
        if (digit < m_first)
            *--m_first = '1';
        else
            ++*digit;
        return QByteArrayView(m_first, last + 1 - m_first);
    }

    QByteArray &m_text;
    char *m_base;    // m_text's bytes, looked up again only when it grows
    qsizetype m_size;
    qsizetype m_at;
    char m_digits[24]; // the number stands at the end, from m_first
    char *m_first = nullptr;
};

// The own rows as they are written: those without a data code are left out. An empty last value
// ends a section when it is read, so a row that has one and is followed by another would hide
// every row behind it; there it gets the mark the field picker gives a value left empty.
SectionRows writtenRows(const SectionRows &rows, int valuesPerField)
{
    const auto unchanged = [&] {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].dataCode.isEmpty() || (i + 1 < rows.size() && rows[i].value(valuesPerField - 1).isEmpty()))
                return false;
        }
        return true;
    };
    if (unchanged())
        return rows; // shared, not copied
    SectionRows written;
    written.reserve(rows.size());
    for (const DictFieldRow &row : rows) {
        if (!row.dataCode.isEmpty())
            written.append(row);
    }
    for (qsizetype i = 0; i + 1 < written.size(); ++i) {
        QByteArray &last = written[i].value(valuesPerField - 1);
        if (last.isEmpty())
            last = kLeftEmpty.toByteArray();
    }
    return written;
}

} // namespace

void setSaveFaultInjector(SaveFaultInjector injector)
{
    faultInjector() = std::move(injector);
}

// The text is the one that adding the root, the sections and their value elements through the
// kit gives (tests compare the two), written straight into one buffer sized first: the kit's
// index of a new document would only be thrown away.
namespace {

// A carried section straight from the source's document, while its value elements stand as the
// save writes them, P1, P2, ... in order (other elements between them do not count): each value
// is written as it is met, with no row made for it. False, when they stand otherwise; the rows
// are read first then.
bool streamCarried(const ConfigurationFile &source, const SectionFormat &format, bool foundMarker,
                   ValueWriter &values)
{
    XmlDocument document = source.document();
    document.resetPosition();
    const qint64 largest = source.text().size();
    qint64 highest = 0;
    bool ordered = true;
    if (document.findElement() && document.intoElement() && document.findElement(format.element)) {
        document.forEachChild([&](QByteArrayView name, QByteArrayView content) {
            const qint64 n = valueNumber(name);
            if (n <= 0 || n > largest)
                return true;
            if (n != highest + 1)
                return ordered = false;
            highest = n;
            if (n == 1 && format.hasMarker && !foundMarker)
                values.add(kMarker);
            else if (XmlDocument::needsDecoding(content))
                values.add(XmlDocument::decodedContent(content));
            else
                values.add(content);
            return true;
        });
    }
    if (!ordered)
        return false;
    // As the rows give it: the marker even when there is none, and a last field made whole.
    if (format.hasMarker && highest == 0)
        values.add(foundMarker ? QByteArrayView() : kMarker);
    const qint64 first = format.firstValueNumber;
    const qint64 k = format.valuesPerField;
    const qint64 count = highest < first ? 0 : (highest - first) / k + 1;
    for (qint64 n = qMax(highest, first - 1) + 1; n < first + k * count; ++n)
        values.add({});
    return true;
}

} // namespace

// The text is the one that adding the root, the sections and their value elements through the
// kit gives (tests compare the two), written straight into one buffer: the kit's index of a new
// document would only be thrown away.
QByteArray buildConfiguration(Section own, const SectionRows &ownRows, const ConfigurationFile &source)
{
    const SectionFormat &saving = sectionFormat(own);
    const auto ownSection = [&](const SectionFormat &format) {
        WrittenSection section;
        section.hasMarker = format.hasMarker;
        section.valuesPerField = format.valuesPerField;
        section.marker = kMarker.toByteArray();
        section.rows = writtenRows(ownRows, format.valuesPerField);
        return section;
    };
    const WrittenSection owned = ownSection(sectionFormat(own));
    // The carried sections take about what they took in the source; the text grows when that
    // is not enough.
    QByteArray text(source.text().size() + ValueWriter::sizeOf(owned) + 256, Qt::Uninitialized);
    qsizetype at = 0;
    const auto put = [&](QByteArrayView bytes) {
        if (at + bytes.size() > text.size())
            text.resize(qMax(at + bytes.size(), 2 * text.size()));
        std::memcpy(text.data() + at, bytes.data(), size_t(bytes.size()));
        at += bytes.size();
    };
    put(kDeclaration);
    put("<");
    put(kRoot);
    put(">");
    put(kRootText);
    for (const SectionFormat &format : kSectionFormats) {
        const qsizetype start = at;
        put("<");
        put(format.element);
        put(">\r\n");
        const qsizetype valuesStart = at;
        ValueWriter values(text, at);
        if (format.section == own) {
            values.write(owned);
        } else if (!streamCarried(source, format, saving.keepsFoundMarker, values)) {
            SectionContent carried = source.section(format.section);
            WrittenSection section;
            section.hasMarker = format.hasMarker;
            section.valuesPerField = format.valuesPerField;
            section.marker = saving.keepsFoundMarker ? std::move(carried.marker) : kMarker.toByteArray();
            section.rows = std::move(carried.fields);
            values.restartAt(valuesStart);
            values.write(section);
        }
        at = values.end();
        if (at == valuesStart) {
            // A section without values is one empty-element line.
            at = start;
            put("<");
            put(format.element);
            put("/>\r\n");
            continue;
        }
        put("</");
        put(format.element);
        put(">\r\n");
    }
    put("</");
    put(kRoot);
    put(">\r\n");
    text.resize(at);
    return text;
}

SaveResult saveConfiguration(Section own, const SectionRows &ownRows, const QString &sourcePath,
                             const QString &targetPath)
{
    // A source that cannot be read carries nothing over; that is not a failure of the save.
    const ConfigurationFile source = ConfigurationFile::load(sourcePath);
    const bool cutShort = source.isCutShort();
    if (source.isMalformed()) {
        SaveResult result;
        result.sourceMalformed = true;
        result.sourceErrorPlace = source.errorPlace();
        result.sourceErrorReason = source.errorReason();
        result.errorString = QStringLiteral("%1:%2:%3: %4")
                .arg(sourcePath).arg(result.sourceErrorPlace.line).arg(result.sourceErrorPlace.column)
                .arg(QString::fromLatin1(result.sourceErrorReason));
        result.sourceCutShort = cutShort;
        return result;
    }
    SaveResult result = writeConfiguration(targetPath, buildConfiguration(own, ownRows, source));
    result.sourceCutShort = cutShort;
    return result;
}

SaveResult writeConfiguration(const QString &targetPath, const QByteArray &text)
{
    SaveResult result;
    QSaveFile file(targetPath);
    // Returning without commit() lets QSaveFile drop its temporary file: Config.xml keeps its bytes.
    const auto fail = [&](bool injected) {
        result.errorString = injected ? QStringLiteral("injected failure") : file.errorString();
        return result;
    };
    if (injectedFault(SaveStep::Create))
        return fail(true);
    if (!file.open(QIODevice::WriteOnly))
        return fail(false);
    if (injectedFault(SaveStep::Write))
        return fail(true);
    if (file.write(text) != text.size())
        return fail(false);
    if (injectedFault(SaveStep::Flush))
        return fail(true);
    if (!file.flush())
        return fail(false);
    if (injectedFault(SaveStep::Commit))
        return fail(true);
    if (!file.commit()) {
        result.errorString = file.errorString();
        return result;
    }
    result.saved = true;
    return result;
}

} // namespace orvanta
