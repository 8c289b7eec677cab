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
    void setColumnWidths(const QList<int> &pixels);

signals:
    // A mouse click anywhere in the list, on a row or on empty space, after the selection changed.
    void listClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showSelection(bool shown);
};

} // namespace orvanta
