#pragma once

// A section's field as the reader lists it and a save writes it, in code page 1251 bytes.
//
// - Every section's rows are SectionRows; where a section has no dictionary it stays empty.
// - An empty value is a missing one; what a value may hold is fieldvalue.h's rule.

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

namespace orvanta {

// One field of any section, in code page 1251 bytes: its data code, its name and, on the Main
// form, its dictionary answer, which stays empty in the two other sections. One record serves all
// three, so that one reader, one save and one list model do. An empty string stands for a
// missing value.
struct FieldRow
{
    QByteArray dataCode;
    QByteArray name;
    QByteArray dictionary;

    // Values in file order: 0 data code, 1 name, 2 dictionary.
    const QByteArray &value(int index) const
    {
        return index == 0 ? dataCode : index == 1 ? name : dictionary;
    }
    QByteArray &value(int index)
    {
        return index == 0 ? dataCode : index == 1 ? name : dictionary;
    }

    friend bool operator==(const FieldRow &a, const FieldRow &b)
    {
        return a.dataCode == b.dataCode && a.name == b.name && a.dictionary == b.dictionary;
    }
    friend bool operator!=(const FieldRow &a, const FieldRow &b) { return !(a == b); }
};

using SectionRows = QVector<FieldRow>;

} // namespace orvanta

// Made of QByteArrays only, so a growing list moves its rows' bytes instead of copying each value.
Q_DECLARE_TYPEINFO(orvanta::FieldRow, Q_RELOCATABLE_TYPE);
