#include "reportview.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QApplication>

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
    if (!selectionModel())
        return -1;
    int first = -1;
    for (const QModelIndex &index : selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void ReportView::setColumnWidths(const QList<int> &pixels)
{
    for (int column = 0; column < pixels.size(); ++column)
        horizontalHeader()->resizeSection(column, pixels.at(column));
}

void ReportView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listClicked();
}

void ReportView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    showSelection(true);
}

void ReportView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    showSelection(false);
}

} // namespace orvanta
