#pragma once

// Adds entries, such as "About Orvanta...", to a window's system menu, and reports when one is
// chosen (commandChosen()). The per-system parts are systemmenu_win.cpp and systemmenu_other.cpp.
//
// - On Windows the entries go into the real system menu of the window.
// - On other systems the window manager owns that menu, so the entries form the window's context
//   menu instead (right click, the Menu key, Shift+F10).

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace orvanta {

// A child of its window. `command` is the number commandChosen() reports; it must be a multiple
// of 16 below 0xF000, as Windows keeps the low four bits and the numbers above for itself.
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
