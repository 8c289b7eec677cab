#pragma once

// One field of a section, as the reader returns it and a save writes it: its values in code
// page 1251 bytes.
//
// - The rows of every section are SectionRows, a list of FieldRow; in the two sections that
//   have no dictionary, `dictionary` stays empty.
// - An empty value stands for a missing one. What a value may contain is checked in
//   fieldvalue.h, not here.

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

namespace orvanta {

// A field of any section: its data code, its name and, on the Main form, its dictionary answer.
// All three sections use this one type, so that one reader, one save and one list model serve
// them all.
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
