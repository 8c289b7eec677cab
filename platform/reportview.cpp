#include "reportview.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <iterator>
#include <utility>

namespace orvanta {

ReportView::ReportView(QWidget *parent) : QTableView(parent)
{
    setShowGrid(true);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    QHeaderView *header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    showSelection(false);
}

void ReportView::showSelection(bool shown)
{
    // The selection is painted with the palette's highlight, the row panel included, so hiding
    // it means painting it as the background.
    QPalette palette = QApplication::palette(this);
    if (!shown) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Base));
            palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
        }
    }
    setPalette(palette);
}

int ReportView::firstSelectedRow() const
{
    const QList<int> rows = selectedRowNumbers();
    return rows.isEmpty() ? -1 : rows.first();
}

// From the selection's ranges, not selectedRows(), which keeps a set of every row it has seen:
// with every row of a large section selected, that took ten times as long as deleting them.
QList<int> ReportView::selectedRowNumbers() const
{
    QList<int> rows;
    if (!selectionModel() || !model())
        return rows;
    const int lastColumn = model()->columnCount() - 1;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        // A row counts as selected when all its columns are, as selectedRows() has it.
        const bool wholeRows = range.left() == 0 && range.right() == lastColumn;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (wholeRows || selectionModel()->isRowSelected(row))
                rows.append(row);
        }
    }
    if (!std::is_sorted(rows.cbegin(), rows.cend()))
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ReportView::setColumnWidths(const QList<int> &pixels)
{
    for (int column = 0; column < pixels.size(); ++column)
        horizontalHeader()->resizeSection(column, pixels.at(column));
}

void ReportView::mousePressEvent(QMouseEvent *event)
{
    endDrag();
    const QModelIndex pressed = indexAt(event->position().toPoint());
    const bool plain = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && pressed.isValid();
    // A press on one of several selected rows keeps them selected, so that a drag takes them all;
    // let go where it was pressed, it selects that row alone, as a click does.
    m_pressedInSelection = plain && selectionModel() && selectionModel()->isRowSelected(pressed.row())
            && selectsSeveralRows();
    if (m_pressedInSelection) {
        setFocus(Qt::MouseFocusReason);
        selectionModel()->setCurrentIndex(pressed, QItemSelectionModel::NoUpdate);
    } else {
        QTableView::mousePressEvent(event);
    }
    // With Shift or Ctrl a press only selects; a plain press on a row may start dragging it.
    if (plain) {
        m_dragRow = pressed.row();
        m_pressPosition = event->position().toPoint();
    }
}

bool ReportView::selectsSeveralRows() const
{
    const QItemSelection selection = selectionModel()->selection();
    return selection.size() > 1 || (selection.size() == 1 && selection.first().height() > 1);
}

void ReportView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragRow < 0 || !(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // Sweeping over rows drags the pressed one instead of selecting the rows swept.
    const QPoint position = event->position().toPoint();
    if (m_dropRow < 0) {
        if ((position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        viewport()->setCursor(Qt::DragMoveCursor);
    }
    // At the edges the list scrolls, so that a row can be taken to a place out of view.
    const int edge = verticalHeader()->defaultSectionSize();
    if (position.y() < edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (position.y() > viewport()->height() - edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    m_dropRow = dropRowAt(position.y());
    viewport()->update();
}

void ReportView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inSelection = std::exchange(m_pressedInSelection, false);
    if (event->button() == Qt::LeftButton && m_dragRow >= 0 && m_dropRow >= 0) {
        const int from = m_dragRow;
        const int to = m_dropRow;
        endDrag();
        if (!inSelection) {
            // For the selection a drag is a click on the dragged row, which thus stays selected.
            const QPoint onDragged = visualRect(model()->index(from, 0)).center();
            QMouseEvent release(event->type(), QPointF(onDragged), event->globalPosition(), event->button(),
                                event->buttons(), event->modifiers(), event->pointingDevice());
            QTableView::mouseReleaseEvent(&release);
        }
        if (to != from)
            emit rowDragged(from, to);
        emit listClicked();
        return;
    }
    if (inSelection && event->button() == Qt::LeftButton && m_dragRow >= 0) {
        const QModelIndex pressed = model()->index(m_dragRow, qMax(0, currentIndex().column()));
        endDrag();
        selectionModel()->setCurrentIndex(pressed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit listClicked();
        return;
    }
    endDrag();
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listClicked();
}

int ReportView::dropRowAt(int y) const
{
    // Above the rows shown is the top one shown, below the last row is the last row.
    const int row = rowAt(qBound(0, y, viewport()->height() - 1));
    return row >= 0 ? row : model()->rowCount() - 1;
}

void ReportView::endDrag()
{
    if (m_dropRow >= 0) {
        viewport()->unsetCursor();
        viewport()->update();
    }
    m_dragRow = -1;
    m_dropRow = -1;
}

void ReportView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_dropRow < 0 || m_dropRow == m_dragRow)
        return;
    // A line where the dragged row would land: above the row dropped on when moving up, below it
    // when moving down.
    const int top = rowViewportPosition(m_dropRow);
    const int y = m_dropRow > m_dragRow ? top + rowHeight(m_dropRow) - 1 : top + 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Text), 2));
    painter.drawLine(0, y, horizontalHeader()->length() - horizontalOffset(), y);
}

// Home and End go to the first and the last row, as in a list, not along the row as in a table.
QModelIndex ReportView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() && model()->rowCount() > 0) {
        const int column = qMax(0, currentIndex().column());
        return model()->index(cursorAction == MoveHome ? 0 : model()->rowCount() - 1, column);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void ReportView::keyPressEvent(QKeyEvent *event)
{
    const QPersistentModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // A Windows list view selects the row a key moves to, also when it already was the current
    // one (Home on the top row, Down on the last): Qt selects only on a change of the current row.
    static constexpr Qt::Key kMoves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                                         Qt::Key_PageUp, Qt::Key_PageDown};
    const bool moves = std::find(std::begin(kMoves), std::end(kMoves), event->key()) != std::end(kMoves);
    if (moves && event->modifiers() == Qt::NoModifier && currentIndex().isValid() && currentIndex() == before
        && selectionModel()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void ReportView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    showSelection(true);
}

void ReportView::focusOutEvent(QFocusEvent *event)
{
    endDrag();
    QTableView::focusOutEvent(event);
    showSelection(false);
}

} // namespace orvanta
