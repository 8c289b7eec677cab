#pragma once

#include "fieldrow.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace orvanta {

// The rows of one section as a table: column 0 data code, 1 name, 2 dictionary. The model works
// on the section's row list itself, so that what the list shows is what the save writes.
class SectionRowModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    SectionRowModel(SectionRows *rows, const QStringList &columnTitles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    const DictFieldRow &field(int row) const { return m_rows->at(row); }
    // Inserts before `position`; a position past the end appends.
    void insertField(int position, const DictFieldRow &field);
    void replaceField(int row, const DictFieldRow &field);
    // Makes row `from` row `to`, the others keeping their order; false when either is out of range.
    bool moveField(int from, int to);
    void setFields(const SectionRows &fields);
    void clear() { setFields({}); }

private:
    SectionRows *m_rows;
    QStringList m_titles;
};

} // namespace orvanta
