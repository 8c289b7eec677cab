#pragma once

#include <QTableView>

namespace orvanta {

// A list in report mode over a table model: grid lines, whole rows selected, several rows at a
// time, and no selection shown while the list lacks the focus.
class ReportView : public QTableView
{
    Q_OBJECT

public:
    explicit ReportView(QWidget *parent = nullptr);

    // The lowest selected row; -1 when none is selected.
    int firstSelectedRow() const;
    // Every selected row, in ascending order.
    QList<int> selectedRowNumbers() const;
    void setColumnWidths(const QList<int> &pixels);

signals:
    // A mouse click anywhere in the list, on a row or on empty space, after the selection changed.
    void listClicked();
    // A row was dragged with the mouse and dropped on row `to`; the list itself moves nothing.
    // Pressed on one of several selected rows, the drag takes them all: they stay selected.
    void rowDragged(int from, int to);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showSelection(bool shown);
    bool selectsSeveralRows() const;
    int dropRowAt(int y) const;
    void endDrag();

    int m_dragRow = -1; // the row pressed, which moving the mouse drags
    int m_dropRow = -1; // where it would land; -1 until the mouse has moved far enough
    QPoint m_pressPosition;
    bool m_pressedInSelection = false; // the press kept the selection of several rows
};

} // namespace orvanta
