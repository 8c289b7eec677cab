// The main window's About entry in the real Windows system menu, opened as a user opens it, with
// Alt+Space and with a right click on the caption, and clicked in the open menu. Runs with the
// windows platform on a desktop (under Wine, an X display).

#include "guitest.h"

#include "mainwindow.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include <windows.h>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

constexpr UINT kAboutCommand = 0x0010;

QString menuText(HMENU menu, UINT item, UINT by)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, item, text, 255, by);
    return QString::fromWCharArray(text);
}

void sendKey(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

void sendMouse(DWORD flags, POINT at = {})
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_MOVE) {
        input.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
        input.mi.dx = LONG(at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
        input.mi.dy = LONG(at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    }
    SendInput(1, &input, sizeof(input));
}

// What the menu that opened held; filled in while the menu's own loop runs.
struct OpenedMenu
{
    bool seen = false;
    QString aboutText;
    UINT sizeState = 0, maximizeState = 0, moveState = 0; // GetMenuState(), or -1 without the entry
};
OpenedMenu opened;

// Runs inside whichever loop is running, the menu's own included: once a menu window is up, it
// notes the menu and clicks its last entry. (Wine adds "About Wine" to every system menu, so
// the mnemonic A would not be ours alone.)
void CALLBACK watchForMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND menuWindow = FindWindowW(L"#32768", nullptr);
    if (!menuWindow || !IsWindowVisible(menuWindow))
        return;
    KillTimer(nullptr, timer);
    const HMENU menu = HMENU(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    opened.seen = true;
    opened.sizeState = GetMenuState(menu, SC_SIZE, MF_BYCOMMAND);
    opened.maximizeState = GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    opened.moveState = GetMenuState(menu, SC_MOVE, MF_BYCOMMAND);
    const int count = menu ? GetMenuItemCount(menu) : 0;
    opened.aboutText = count > 0 && GetMenuItemID(menu, count - 1) == kAboutCommand
        ? menuText(menu, count - 1, MF_BYPOSITION) : QString();
    RECT item;
    if (count > 0 && GetMenuItemRect(nullptr, menu, UINT(count - 1), &item)) {
        sendMouse(MOUSEEVENTF_MOVE, {(item.left + item.right) / 2, (item.top + item.bottom) / 2});
        sendMouse(MOUSEEVENTF_LEFTDOWN);
        sendMouse(MOUSEEVENTF_LEFTUP);
    }
}

// Only a hang runs into it: each wait below ends on its event (the window shown, active, in the
// foreground, the menu open), which a loaded machine under Wine may take seconds to deliver.
constexpr int kEventTimeoutMs = 60000;

} // namespace

class TestSystemMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuEndsWithAbout();
    void aboutFromTheMenu_data();
    void aboutFromTheMenu();

private:
    HWND hwnd() const { return HWND(m_window->winId()); }

    std::unique_ptr<MainWindow> m_window;
};

void TestSystemMenu::init()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kEventTimeoutMs));
    m_window->activateWindow();
    SetForegroundWindow(hwnd());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get(), kEventTimeoutMs));
    // The keys and clicks sent go to the foreground window: Qt may call the window active before
    // the system has made it the foreground one.
    QTRY_VERIFY_WITH_TIMEOUT(GetForegroundWindow() == hwnd(), kEventTimeoutMs);
}

void TestSystemMenu::cleanup()
{
    m_window.reset();
    QVERIFY(visibleTopLevels().isEmpty());
}

// The window's own system menu: Windows' entries, a separator, then About.
void TestSystemMenu::menuEndsWithAbout()
{
    const HMENU menu = GetSystemMenu(hwnd(), FALSE);
    QVERIFY(menu);
    const int count = GetMenuItemCount(menu);
    QVERIFY(count >= 3);
    QCOMPARE(GetMenuItemID(menu, count - 1), kAboutCommand);
    QCOMPARE(menuText(menu, count - 1, MF_BYPOSITION), QStringLiteral("&About Orvanta..."));
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    QVERIFY(GetMenuItemInfoW(menu, UINT(count - 2), TRUE, &info));
    QVERIFY(info.fType & MFT_SEPARATOR);
    // Windows' own entries stay.
    QVERIFY(!menuText(menu, SC_CLOSE, MF_BYCOMMAND).isEmpty());
}

void TestSystemMenu::aboutFromTheMenu_data()
{
    QTest::addColumn<bool>("rightClick");
    QTest::newRow("Alt+Space") << false;
    QTest::newRow("right click on the caption") << true;
}

void TestSystemMenu::aboutFromTheMenu()
{
    QFETCH(bool, rightClick);

    ModalDriver modals;
    QString title;
    QWidget *owner = nullptr;
    modals.onNext([&](QWidget *modal) {
        title = modal->windowTitle();
        owner = modal->parentWidget();
        if (auto *ok = modal->findChild<QPushButton *>())
            ok->click();
    });

    opened = {};
    QVERIFY(SetTimer(nullptr, 0, 20, watchForMenu));
    if (rightClick) {
        // The middle of the caption, as the window itself tells where it is, clear of its buttons.
        RECT frame;
        QVERIFY(GetWindowRect(hwnd(), &frame));
        const auto isCaption = [this](LONG x, LONG y) {
            return SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCAPTION;
        };
        const LONG x = (frame.left + frame.right) / 2;
        LONG top = frame.top;
        while (top < frame.bottom && !isCaption(x, top))
            ++top;
        LONG bottom = top;
        while (bottom < frame.bottom && isCaption(x, bottom))
            ++bottom;
        QVERIFY2(bottom > top, "the window has no caption");
        const POINT at{x, (top + bottom) / 2};
        sendMouse(MOUSEEVENTF_MOVE, at);
        sendMouse(MOUSEEVENTF_RIGHTDOWN);
        sendMouse(MOUSEEVENTF_RIGHTUP);
    } else {
        sendKey(VK_MENU, false);
        sendKey(VK_SPACE, false);
        sendKey(VK_SPACE, true);
        sendKey(VK_MENU, true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(opened.seen, kEventTimeoutMs);
    QCOMPARE(opened.aboutText, QStringLiteral("&About Orvanta..."));
    // A window of fixed size, as a dialog without a sizing border: "Размер" and "Развернуть"
    // grey, "Переместить" not.
    QVERIFY2(opened.sizeState != UINT(-1) && (opened.sizeState & MF_GRAYED), qPrintable(QString::number(opened.sizeState)));
    QVERIFY2(opened.maximizeState == UINT(-1) || (opened.maximizeState & MF_GRAYED),
             qPrintable(QString::number(opened.maximizeState)));
    QVERIFY2(opened.moveState != UINT(-1) && !(opened.moveState & MF_GRAYED), qPrintable(QString::number(opened.moveState)));
    QTRY_VERIFY_WITH_TIMEOUT(modals.done(), kEventTimeoutMs);
    QCOMPARE(title, QStringLiteral("О программе ..."));
    QCOMPARE(owner, m_window.get());
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TestSystemMenu)
#include "tst_systemmenu_win.moc"
