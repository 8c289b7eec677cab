#include "configurationsave.h"

#include "xmldocument.h"

#include <QSaveFile>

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

// Appends the value elements P1, P2, ... of one section to the current element.
class ValueWriter
{
public:
    explicit ValueWriter(XmlDocument &document) : m_document(document) {}
    void add(QByteArrayView value)
    {
        m_name.resize(1);
        m_name.append(QByteArray::number(m_number++));
        m_document.addChildElement(m_name, value);
    }
    void addFields(const SectionRows &rows, int valuesPerField)
    {
        for (const DictFieldRow &row : rows) {
            for (int j = 0; j < valuesPerField; ++j)
                add(row.value(j));
        }
    }

private:
    XmlDocument &m_document;
    QByteArray m_name = "P";
    int m_number = 1;
};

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

QByteArray buildConfiguration(Section own, const SectionRows &ownRows, const ConfigurationFile &source)
{
    XmlDocument document;
    document.setDocument("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n");
    document.addElement("ZIRErire", "VudaDov");
    const SectionFormat &saving = sectionFormat(own);
    for (const SectionFormat &format : kSectionFormats) {
        document.addChildElement(format.element);
        document.intoElement();
        ValueWriter values(document);
        if (format.section == own) {
            if (format.hasMarker)
                values.add(kMarker);
            values.addFields(writtenRows(ownRows, format.valuesPerField), format.valuesPerField);
        } else {
            const SectionContent carried = source.section(format.section);
            if (format.hasMarker)
                values.add(saving.keepsFoundMarker ? QByteArrayView(carried.marker) : kMarker);
            values.addFields(carried.fields, format.valuesPerField);
        }
        document.outOfElement();
    }
    return document.document();
}

SaveResult saveConfiguration(Section own, const SectionRows &ownRows, const QString &sourcePath,
                             const QString &targetPath)
{
    // A source that cannot be read carries nothing over; that is not a failure of the save.
    const ConfigurationFile source = ConfigurationFile::load(sourcePath);
    if (source.isMalformed()) {
        SaveResult result;
        result.sourceMalformed = true;
        result.sourceErrorPlace = source.errorPlace();
        result.sourceErrorReason = source.errorReason();
        result.errorString = QStringLiteral("%1:%2:%3: %4")
                .arg(sourcePath).arg(result.sourceErrorPlace.line).arg(result.sourceErrorPlace.column)
                .arg(QString::fromLatin1(result.sourceErrorReason));
        result.sourceCutShort = source.isCutShort();
        return result;
    }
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
