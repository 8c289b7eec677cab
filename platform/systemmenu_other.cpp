#include "systemmenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace orvanta {

class SystemMenu::NativeFilter
{
};

SystemMenu::SystemMenu(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

SystemMenu::~SystemMenu() = default;

void SystemMenu::appendSeparator()
{
    // Command 0 marks a separator in popUp(), so a real item needs another number.
    m_entries.append({0, QString()});
}

void SystemMenu::appendItem(int command, const QString &text)
{
    m_entries.append({command, text});
}

bool SystemMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::ContextMenu) {
            popUp(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        // These keys reach the window only when the control with the focus has no context menu
        // of its own.
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Menu
                || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                // A key press carries no position, so the menu opens at the window's top left
                // corner.
                popUp(m_window->mapToGlobal(QPoint(0, 0)));
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void SystemMenu::popUp(const QPoint &globalPosition)
{
    QMenu menu(m_window);
    menu.setObjectName(QStringLiteral("systemMenu"));
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.command == 0) {
            menu.addSeparator();
        } else {
            QAction *action = menu.addAction(entry.text);
            action->setData(entry.command);
        }
    }
    // exec() blocks until the menu closes and returns null when it is dismissed; nothing is
    // emitted then.
    if (QAction *chosen = menu.exec(globalPosition))
        emit commandChosen(chosen->data().toInt());
}

} // namespace orvanta
