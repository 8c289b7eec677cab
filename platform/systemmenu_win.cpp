#include "systemmenu.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

namespace orvanta {

// Turns the window's system commands for the entries this menu added into commandChosen().
class SystemMenu::NativeFilter : public QAbstractNativeEventFilter
{
public:
    explicit NativeFilter(SystemMenu *menu) : m_menu(menu) {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (!m_menu->m_window->internalWinId() || msg->hwnd != HWND(m_menu->m_window->internalWinId()))
            return false;
        // Alt+Space opens the menu the way Windows itself does, because Qt's own menu for that
        // key loses the command chosen in it (seen under Wine).
        if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_SPACE && (HIWORD(msg->lParam) & KF_ALTDOWN)) {
            SendMessageW(msg->hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
            return true;
        }
        if (msg->message != WM_SYSCOMMAND)
            return false;
        const int command = int(msg->wParam & 0xFFF0);
        for (const Entry &entry : std::as_const(m_menu->m_entries)) {
            if (entry.command != 0 && entry.command == command) {
                // Emitted later, from the event loop: running the About box's modal loop inside
                // this filter crashed the program.
                QMetaObject::invokeMethod(
                    m_menu, [menu = m_menu, command] { emit menu->commandChosen(command); }, Qt::QueuedConnection);
                if (result)
                    *result = 0;
                return true;
            }
        }
        return false; // every other command goes on to default processing
    }

private:
    SystemMenu *m_menu;
};

SystemMenu::SystemMenu(QWidget *window) : QObject(window), m_window(window)
{
    m_native = new NativeFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(m_native);
}

SystemMenu::~SystemMenu()
{
    QCoreApplication::instance()->removeNativeEventFilter(m_native);
    delete m_native;
}

void SystemMenu::appendSeparator()
{
    m_entries.append({0, QString()});
    if (HMENU menu = GetSystemMenu(HWND(m_window->winId()), FALSE))
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

void SystemMenu::appendItem(int command, const QString &text)
{
    m_entries.append({command, text});
    if (HMENU menu = GetSystemMenu(HWND(m_window->winId()), FALSE))
        AppendMenuW(menu, MF_STRING, UINT_PTR(command), reinterpret_cast<const wchar_t *>(text.utf16()));
}

bool SystemMenu::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}

void SystemMenu::popUp(const QPoint &)
{
}

} // namespace orvanta
