#pragma once

#include "fieldrow.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace orvanta {

// The rows of one section as a table: column 0 data code, 1 name, 2 dictionary. What the list
// shows is what the save writes.
class SectionRowModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SectionRowModel(const QStringList &columnTitles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

    const SectionRows &rows() const { return m_rows; }
    const FieldRow &field(int row) const { return m_rows.at(row); }
    // Inserts before `position`, 0 to rowCount(); false for any other position. Several rows go
    // in with one notice to the views, which is what keeps restoring a large deletion linear.
    bool insertField(int position, const FieldRow &field);
    bool insertFields(int position, SectionRows fields);
    // Removes `count` rows from `row` and hands them over, moved rather than copied; nothing when
    // they are not all there.
    SectionRows takeRows(int row, int count);
    // False when there is no such row.
    bool replaceField(int row, const FieldRow &field);
    // Makes row `from` row `to`, the others keeping their order; false when either is out of range.
    bool moveField(int from, int to);
    void setFields(SectionRows fields);

private:
    SectionRows m_rows;
    QStringList m_titles;
};

} // namespace orvanta
