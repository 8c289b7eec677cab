#pragma once

// One field of a section, as the reader returns it and a save writes it: its values in code
// page 1251 bytes.
//
// - The rows of every section are SectionRows, a list of DictFieldRow; in the sections that
//   have no dictionary, `dictionary` stays empty.
// - An empty value stands for a missing one. What a value may contain is checked in
//   fieldvalue.h, not here.

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

namespace orvanta {

// One field of a section, in code page 1251 bytes. An empty string stands for a missing value.
struct FieldRow
{
    QByteArray dataCode;
    QByteArray name;
};

// A field of any section. Only the Main form's fields have a dictionary value, but all three
// sections use this one type, so that one reader, one save and one list model serve them all.
struct DictFieldRow : FieldRow
{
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

    friend bool operator==(const DictFieldRow &a, const DictFieldRow &b)
    {
        return a.dataCode == b.dataCode && a.name == b.name && a.dictionary == b.dictionary;
    }
    friend bool operator!=(const DictFieldRow &a, const DictFieldRow &b) { return !(a == b); }
};

using SectionRows = QVector<DictFieldRow>;

} // namespace orvanta

// Made of QByteArrays only, so a growing list moves its rows' bytes instead of copying each value.
Q_DECLARE_TYPEINFO(orvanta::FieldRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(orvanta::DictFieldRow, Q_RELOCATABLE_TYPE);
