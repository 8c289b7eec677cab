#include "systemmenu.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

namespace orvanta {

// Hands the window's system commands that this menu added back as commandChosen().
class SystemMenu::NativeFilter : public QAbstractNativeEventFilter
{
public:
    explicit NativeFilter(SystemMenu *menu) : m_menu(menu) {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_SYSCOMMAND || msg->hwnd != HWND(m_menu->m_window->winId()))
            return false;
        const int command = int(msg->wParam & 0xFFF0);
        for (const Entry &entry : std::as_const(m_menu->m_entries)) {
            if (entry.command != 0 && entry.command == command) {
                emit m_menu->commandChosen(command);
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
