#include "configurationsave.h"

#include "xmldocument.h"

#include <QSaveFile>

#include <array>
#include <charconv>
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
    QByteArrayView element;
    bool hasMarker = false;
    QByteArray marker;
    SectionRows rows;
    int valuesPerField = 0;
};

// The value elements P1, P2, ... one a line, as the kit's additions write them: an empty value
// as an empty-element tag, any other with '<', '&' and '>' escaped.
// Writes the value elements P1, P2, ... one a line, as the kit's additions write them: an empty
// value as an empty-element tag, any other with '<', '&' and '>' escaped. Without `out` it only
// counts the bytes, so that the text is allocated once at its size and filled in place.
qsizetype writeValues(const WrittenSection &section, char *out)
{
    qsizetype size = 0;
    const auto put = [&](QByteArrayView bytes) {
        if (out)
            std::memcpy(out + size, bytes.data(), size_t(bytes.size()));
        size += bytes.size();
    };
    qint64 number = 1;
    const auto add = [&](QByteArrayView value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number++).ptr;
        const QByteArrayView name(digits, end - digits);
        put("<P");
        put(name);
        if (value.isEmpty()) {
            put("/>\r\n");
            return;
        }
        put(">");
        qsizetype from = 0;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c != '<' && c != '&' && c != '>')
                continue;
            put(value.sliced(from, i - from));
            put(c == '<' ? "&lt;" : c == '&' ? "&amp;" : "&gt;");
            from = i + 1;
        }
        put(value.sliced(from));
        put("</P");
        put(name);
        put(">\r\n");
    };
    if (section.hasMarker)
        add(section.marker);
    for (const DictFieldRow &row : section.rows) {
        for (int j = 0; j < section.valuesPerField; ++j)
            add(row.value(j));
    }
    return size;
}

// The own rows as they are written: those without a data code are left out. An empty last value
// ends a section when it is read, so a row that has one and is followed by another would hide
// every row behind it; there it gets the mark the field picker gives a value left empty.
SectionRows writtenRows(const SectionRows &rows, int valuesPerField)
{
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
QByteArray buildConfiguration(Section own, const SectionRows &ownRows, const ConfigurationFile &source)
{
    const SectionFormat &saving = sectionFormat(own);
    std::array<WrittenSection, kSectionFormats.size()> sections;
    for (size_t i = 0; i < kSectionFormats.size(); ++i) {
        const SectionFormat &format = kSectionFormats[i];
        WrittenSection &section = sections[i];
        section.element = format.element;
        section.hasMarker = format.hasMarker;
        section.valuesPerField = format.valuesPerField;
        if (format.section == own) {
            section.marker = kMarker.toByteArray();
            section.rows = writtenRows(ownRows, format.valuesPerField);
        } else {
            SectionContent carried = source.section(format.section);
            section.marker = saving.keepsFoundMarker ? std::move(carried.marker) : kMarker.toByteArray();
            section.rows = std::move(carried.fields);
        }
    }

    QByteArray text;
    qsizetype size = 0;
    const auto write = [&](char *out) {
        size = 0;
        const auto put = [&](QByteArrayView bytes) {
            if (out)
                std::memcpy(out + size, bytes.data(), size_t(bytes.size()));
            size += bytes.size();
        };
        put(kDeclaration);
        put("<");
        put(kRoot);
        put(">");
        put(kRootText);
        for (const WrittenSection &section : sections) {
            put("<");
            put(section.element);
            if (!section.hasMarker && section.rows.isEmpty()) {
                put("/>\r\n");
                continue;
            }
            put(">\r\n");
            size += writeValues(section, out ? out + size : nullptr);
            put("</");
            put(section.element);
            put(">\r\n");
        }
        put("</");
        put(kRoot);
        put(">\r\n");
    };
    write(nullptr);
    text.resize(size);
    write(text.data());
    return text;
}

SaveResult saveConfiguration(Section own, const SectionRows &ownRows, const QString &sourcePath,
                             const QString &targetPath)
{
    // A source that cannot be read carries nothing over; that is not a failure of the save.
    const ConfigurationFile source = ConfigurationFile::load(sourcePath);
    SaveResult result = writeConfiguration(targetPath, buildConfiguration(own, ownRows, source));
    result.sourceCutShort = source.isCutShort();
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
