#include "sectionrowmodel.h"

#include "codepage.h"

#include <algorithm>
#include <iterator>

namespace orvanta {

SectionRowModel::SectionRowModel(const QStringList &columnTitles, QObject *parent)
    : QAbstractTableModel(parent), m_titles(columnTitles)
{
}

int SectionRowModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent gives 0, as table models must.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SectionRowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant SectionRowModel::data(const QModelIndex &index, int role) const
{
    // This also refuses rows and columns past the end, which m_rows.at() below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return fromCp1251(m_rows.at(index.row()).value(index.column()));
    case Qt::TextAlignmentRole:
        // A report list shows its first column left-aligned whatever the column asks for.
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant SectionRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_titles.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

bool SectionRowModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // With 5 rows, row 3 and count 2 fit; count 3 would reach 6 and is refused.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

bool SectionRowModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                               const QModelIndex &destinationParent, int destinationChild)
{
    const int size = int(m_rows.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0
        || sourceRow + count > size || destinationChild < 0 || destinationChild > size)
        return false;
    // Landing inside or right behind the moved rows leaves them where they are.
    if (destinationChild >= sourceRow && destinationChild <= sourceRow + count)
        return false;
    // Must come before the rows change, since the views' persistent indexes are remapped from the
    // old order.
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow + count - 1, QModelIndex(), destinationChild))
        return false;
    // Only the rows between the two places change hands, as QList::move() does for one row.
    const auto begin = m_rows.begin();
    // std::rotate() brings its middle argument to the front. In A B C D E, moving row 1 before 4
    // gives A C D B E; moving row 3 before 1 gives A D B C E.
    if (destinationChild > sourceRow)
        std::rotate(begin + sourceRow, begin + sourceRow + count, begin + destinationChild);
    else
        std::rotate(begin + destinationChild, begin + sourceRow, begin + sourceRow + count);
    endMoveRows();
    return true;
}

bool SectionRowModel::insertField(int position, const FieldRow &field)
{
    return insertFields(position, SectionRows{field});
}

bool SectionRowModel::insertFields(int position, SectionRows fields)
{
    if (position < 0 || position > m_rows.size() || fields.isEmpty())
        return false;
    beginInsertRows(QModelIndex(), position, position + int(fields.size()) - 1);
    if (m_rows.isEmpty()) {
        m_rows = std::move(fields);
    } else {
        // QList has no insert of a range: room made at once, then filled.
        m_rows.insert(position, fields.size(), FieldRow());
        std::move(fields.begin(), fields.end(), m_rows.begin() + position);
    }
    endInsertRows();
    return true;
}

SectionRows SectionRowModel::takeRows(int row, int count)
{
    SectionRows taken;
    if (row < 0 || count <= 0 || row + count > m_rows.size())
        return taken;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    if (count == m_rows.size()) {
        taken.swap(m_rows);
    } else {
        taken.reserve(count);
        std::move(m_rows.begin() + row, m_rows.begin() + row + count, std::back_inserter(taken));
        m_rows.remove(row, count);
    }
    endRemoveRows();
    return taken;
}

bool SectionRowModel::replaceField(int row, const FieldRow &field)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_rows[row] = field;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

bool SectionRowModel::moveField(int from, int to)
{
    const int count = int(m_rows.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;
    // Staying in place is a success here, though moveRows() would answer false.
    if (from == to)
        return true;
    // The views' destination is the row the moved one lands in front of, counted before the move.
    return moveRows(QModelIndex(), from, 1, QModelIndex(), to > from ? to + 1 : to);
}

void SectionRowModel::setFields(SectionRows fields)
{
    // A reset invalidates every index the views hold, including their selection.
    beginResetModel();
    m_rows = std::move(fields);
    endResetModel();
}

} // namespace orvanta
