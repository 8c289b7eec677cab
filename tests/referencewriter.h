#pragma once

#include "fieldrow.h"

#include <QByteArray>
#include <QList>

#include <array>

namespace orvanta::test {

// What one section of a file holds: the marker (POS1 only) and the fields.
struct ReferenceSection
{
    QByteArray marker;
    SectionRows rows;
};

// A second writer of the file format, written plainly and apart from the save's, so that the
// save's bytes can be compared with it: POS1, POS2 and POS3 in that order.
inline QByteArray referenceDocument(const std::array<ReferenceSection, 3> &sections)
{
    const auto escaped = [](QByteArray value) {
        return value.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    };
    const QByteArray names[] = {"POS1", "POS2", "POS3"};
    const int valuesPerField[] = {2, 3, 2};
    QByteArray out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov";
    for (int s = 0; s < 3; ++s) {
        QList<QByteArray> values;
        if (s == 0)
            values << sections[0].marker;
        for (const FieldRow &row : sections[s].rows) {
            values << row.dataCode << row.name;
            if (valuesPerField[s] == 3)
                values << row.dictionary;
        }
        if (values.isEmpty()) {
            out += "<" + names[s] + "/>\r\n";
            continue;
        }
        out += "<" + names[s] + ">\r\n";
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QByteArray tag = "P" + QByteArray::number(i + 1);
            out += values[i].isEmpty() ? "<" + tag + "/>\r\n" : "<" + tag + ">" + escaped(values[i]) + "</" + tag + ">\r\n";
        }
        out += "</" + names[s] + ">\r\n";
    }
    return out + "</ZIRErire>\r\n";
}

} // namespace orvanta::test
