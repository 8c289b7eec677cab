#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace orvanta {

// Entries a window adds to its system menu. On Windows they go into the real system menu; on
// other systems, where the window manager owns that menu, they form the window's context menu
// (right click, the Menu key, Shift+F10).
class SystemMenu : public QObject
{
    Q_OBJECT

public:
    explicit SystemMenu(QWidget *window);
    ~SystemMenu() override;

    void appendSeparator();
    void appendItem(int command, const QString &text);

signals:
    void commandChosen(int command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        int command; // 0 for a separator
        QString text;
    };

    void popUp(const QPoint &globalPosition);

    QWidget *m_window;
    QList<Entry> m_entries;
    class NativeFilter;
    NativeFilter *m_native = nullptr;
};

} // namespace orvanta
