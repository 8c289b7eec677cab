/*
 * Builds the dialogs through factories and checks what the platform's accessibility layer and
 * keyboard users get from them: names, label buddies, group titles and mnemonics. Data slots fill
 * rows with a factory and expectations, and the test of the same name creates a fresh window for
 * each row and owns it until it returns. Names are read through QAccessible, either for one widget
 * or by a recursive walk of the tree. The mnemonic tests use a small template of their own, whose
 * control ids 10 to 13 are what their rows refer to. Windows must be gone when a test ends, as the
 * cleanup after it checks.
 */
#include "guitest.h"

#include "aboutbox.h"
#include "dialogtemplates.h"
#include "fieldpicker.h"
#include "groupframe.h"
#include "mainwindow.h"
#include "sectioneditor.h"
#include "sectionwindows.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

using WindowFactory = std::function<QDialog *()>;

// Every control a screen reader can reach, as "name" or, where it has none, "<unnamed Class>".
void walk(QAccessibleInterface *iface, QStringList &unnamed, QStringList &groups)
{
    if (!iface || !iface->isValid())
        return;
    // An interface need not stand for a widget. Such a node, like a hidden widget, is not judged
    // itself, but its children are still visited below.
    auto *widget = qobject_cast<QWidget *>(iface->object());
    if (widget && widget->isVisible()) {
        const QString name = iface->text(QAccessible::Name);
        // A name of blanks alone counts as missing. The entry gives class and object name, so that
        // a failure points at the control.
        if (iface->state().focusable && name.trimmed().isEmpty())
            unnamed.append(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
                           + widget->objectName());
        // An untitled group is recorded too, as an empty string, so it cannot slip past the
        // comparison with the expected titles.
        if (iface->role() == QAccessible::Grouping)
            groups.append(name);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), unnamed, groups);
}

// A null widget yields an empty name rather than a crash, so a combo box without an edit field
// fails the comparison of names.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// A window whose texts carry mnemonics, Latin and Cyrillic, one of them a literal "&&".
const ControlTemplate kMnemonicControls[] = {
    {kStaticId, ControlKind::Static, "&Name:", 5, 5, 30, 8, 0},
    {10, ControlKind::Edit, nullptr, 40, 5, 60, 12, ControlStyle::Border | ControlStyle::TabStop},
    {kStaticId, ControlKind::GroupBox, "&Группа", 5, 20, 100, 40, 0},
    {11, ControlKind::Edit, nullptr, 10, 30, 60, 12, ControlStyle::Border | ControlStyle::TabStop},
    {12, ControlKind::PushButton, "&Выбрать", 5, 62, 40, 14, ControlStyle::TabStop},
    {13, ControlKind::PushButton, "A && B", 50, 62, 40, 14, ControlStyle::TabStop},
    {kStaticId, ControlKind::Static, "Fish &&& Chips", 5, 80, 60, 8, 0},
};
// Not one of the program's templates, so it takes the id that none has.
const DialogTemplate kMnemonicWindow{TemplateId::Count, "Mnemonics", 110, 95, "MS Shell Dlg", 8,
                                     DialogStyle::Caption | DialogStyle::SysMenu,
                                     kMnemonicControls, std::size(kMnemonicControls)};

} // namespace

// QTest columns and QFETCH carry values by meta-type, so the factory type has to be declared
// before the first use, and outside any namespace.
Q_DECLARE_METATYPE(WindowFactory)

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every data row, not just once per test function.
    void cleanup();

    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void labelsAreTheBuddiesOfTheirBoxes_data();
    void labelsAreTheBuddiesOfTheirBoxes();
    void messageBoxIsNamed();
    void mnemonics_data();
    void mnemonics();
    void mnemonicMarksAreNotShown();
};

void TestAccessibility::cleanup()
{
    QVERIFY(visibleTopLevels().isEmpty());
}

void TestAccessibility::everyFocusableControlHasAName_data()
{
    QTest::addColumn<WindowFactory>("create");
    QTest::addColumn<QStringList>("groups");
    // Titles stand in sorted order, because the test sorts what it collected: "К" comes before
    // "Р".
    QTest::newRow("main window") << WindowFactory([] { return new MainWindow; })
                                 << QStringList{QStringLiteral("Конфигурационный файл"), QStringLiteral("Разделы")};
    QTest::newRow("About box") << WindowFactory([] { return new AboutBox; }) << QStringList();
    // The factories run after this function has returned, so they refer to elements of
    // kSectionWindows and to nothing local.
    for (const SectionWindow &window : kSectionWindows) {
        const QByteArray section = QByteArray::number(int(window.section));
        QTest::newRow("editor of section " + section)
                << WindowFactory([&window] { return window.createEditor(nullptr); })
                << QStringList{QStringLiteral("Поля формы")};
        // The picker's frame has no title: it is named after its window.
        QTest::newRow("picker of section " + section)
                << WindowFactory([&window] { return window.createPicker(nullptr); })
                << QStringList{QStringLiteral("Добавить")};
    }
}

void TestAccessibility::everyFocusableControlHasAName()
{
    QFETCH(WindowFactory, create);
    QFETCH(QStringList, groups);
    const std::unique_ptr<QDialog> window(create());
    // The walk skips hidden widgets. Unshown, the About box would pass with nothing examined, as
    // it expects no groups and no unnamed controls.
    window->show();
    QStringList unnamed;
    QStringList groupNames;
    walk(QAccessible::queryAccessibleInterface(window.get()), unnamed, groupNames);
    QCOMPARE(unnamed, QStringList());
    groupNames.sort();
    QCOMPARE(groupNames, groups);
    QVERIFY(!accessibleName(window.get()).isEmpty());
    window->close();
}

void TestAccessibility::labelsAreTheBuddiesOfTheirBoxes_data()
{
    QTest::addColumn<WindowFactory>("create");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("name");

    const auto mainWindow = WindowFactory([] { return new MainWindow; });
    // The section is captured by value, since the factory outlives this call.
    const auto picker = [](Section section) {
        return WindowFactory([section] { return sectionWindow(section).createPicker(nullptr); });
    };
    const auto editor = WindowFactory([] { return sectionWindow(Section::Journal).createEditor(nullptr); });
    // Control ids are unique only within a window: 1000 is a box in the main window and another in
    // the picker, and 1026 is used twice likewise.
    QTest::newRow("Файл:") << mainWindow << 1000 << QStringLiteral("Файл:");
    // The dots would tell a listener nothing, so the expected name differs from the row's title.
    QTest::newRow("...") << mainWindow << 1001 << QStringLiteral("Выбрать файл");
    QTest::newRow("Главная форма") << mainWindow << 1026 << QStringLiteral("Главная форма");
    QTest::newRow("Данные:") << picker(Section::MainForm) << 1005 << QStringLiteral("Данные:");
    QTest::newRow("Наименование:") << picker(Section::MainForm) << 1000 << QStringLiteral("Наименование:");
    QTest::newRow("Словарь:") << picker(Section::MainForm) << 1006 << QStringLiteral("Словарь:");
    QTest::newRow("Данные: without a dictionary") << picker(Section::Additional) << 1005 << QStringLiteral("Данные:");
    QTest::newRow("the list") << editor << 1028 << QStringLiteral("Поля формы");
    QTest::newRow("Удалить") << editor << 1026 << QStringLiteral("Удалить");
    // The text before the button names nothing: the button keeps its own name.
    QTest::newRow("About: OK") << WindowFactory([] { return new AboutBox; }) << 1 << QStringLiteral("OK");
}

void TestAccessibility::labelsAreTheBuddiesOfTheirBoxes()
{
    QFETCH(WindowFactory, create);
    QFETCH(int, control);
    QFETCH(QString, name);
    const std::unique_ptr<QDialog> created(create());
    auto *window = qobject_cast<TemplateDialog *>(created.get());
    QVERIFY(window);
    QWidget *box = window->control(control);
    QVERIFY(box);
    QCOMPARE(accessibleName(box), name);
    // A trailing colon marks the names that come from a label. "Файл:" must have a buddy label,
    // while "OK" and "Поля формы" skip this search.
    if (name.endsWith(QLatin1Char(':'))) {
        QLabel *buddyOf = nullptr;
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->buddy() == box)
                buddyOf = label;
        }
        QVERIFY(buddyOf);
        QCOMPARE(buddyOf->text(), name);
    }
    // What the user types into a combo box goes to its edit field, which carries the name too.
    if (auto *combo = qobject_cast<QComboBox *>(box))
        QCOMPARE(accessibleName(combo->lineEdit()), name);
}

void TestAccessibility::messageBoxIsNamed()
{
    ModalDriver driver;
    QStringList unnamed;
    QString caption;
    // Queued before the box opens, because showMessage returns only once the box is closed. The
    // driver's timer fires inside the box's own event loop.
    driver.onNext([&](QWidget *modal) {
        QStringList groups;
        walk(QAccessible::queryAccessibleInterface(modal), unnamed, groups);
        caption = accessibleName(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    showMessage(nullptr, QStringLiteral("Удалить выбранный файл: Text3?"), QStringLiteral("Сообщение"),
                MessageIcon::Question, MessageButtons::OkCancel);
    // Fails if no modal window appeared, when the empty list of unnamed controls would prove
    // nothing.
    QVERIFY(driver.done());
    QCOMPARE(unnamed, QStringList());
    QCOMPARE(caption, QStringLiteral("Сообщение"));
}

void TestAccessibility::mnemonics_data()
{
    QTest::addColumn<int>("focused");        // control that has the focus
    QTest::addColumn<QString>("letter");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<int>("expectedFocus");  // control with the focus afterwards
    QTest::addColumn<int>("clicked");        // button clicked; 0 none

    QTest::newRow("Alt: a label focuses its box") << 12 << "n" << true << 10 << 0;
    // The frame itself takes no focus: "&Группа" passes it to control 11, the next one in the
    // template.
    QTest::newRow("Alt: a group box focuses the box behind it") << 10 << "г" << true << 11 << 0;
    QTest::newRow("Alt: a button is clicked") << 10 << "в" << true << 10 << 12;
    QTest::newRow("on a button the letter alone is enough") << 13 << "n" << false << 10 << 0;
    // The capital letter shows that case does not matter, as the Alt row for the same button uses
    // a small one.
    QTest::newRow("on a button the letter alone clicks") << 13 << "В" << false << 13 << 12;
    QTest::newRow("in an edit box the letter is typed") << 11 << "n" << false << 11 << 0;
    QTest::newRow("&& is no mnemonic") << 10 << "b" << true << 10 << 0;
}

void TestAccessibility::mnemonics()
{
    QFETCH(int, focused);
    QFETCH(QString, letter);
    QFETCH(bool, alt);
    QFETCH(int, expectedFocus);
    QFETCH(int, clicked);

    TemplateDialog dialog(kMnemonicWindow);
    dialog.show();
    // Qt reports a focus widget only in an active window, so the focus checks below would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy chosen(dialog.button(12), &QPushButton::clicked);
    QSignalSpy other(dialog.button(13), &QPushButton::clicked);
    dialog.control(focused)->setFocus();
    QCOMPARE(QApplication::focusWidget(), dialog.control(focused));

    // Qt's letter keys have the code of the capital: "n" becomes U+004E, which is Qt::Key_N, and
    // "г" becomes U+0413.
    const Qt::Key key = Qt::Key(letter.toUpper().at(0).unicode());
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, letter,
                        alt ? Qt::AltModifier : Qt::NoModifier);
    // Qt clicks a button through its Alt mnemonic after a short press animation.
    if (clicked)
        QTRY_COMPARE(chosen.size(), 1);
    // Also catches a click in the rows that expect none, and a second click where one was awaited.
    QCOMPARE(chosen.size(), clicked == 12 ? 1 : 0);
    QCOMPARE(other.size(), 0);
    QCOMPARE(QApplication::focusWidget(), dialog.control(expectedFocus));
    // Only a letter without Alt is typed: in the row that starts in box 11, its text must be "n".
    if (auto *edit = qobject_cast<QLineEdit *>(dialog.control(focused)); edit && !alt)
        QCOMPARE(edit->text(), letter);
    dialog.close();
}

void TestAccessibility::mnemonicMarksAreNotShown()
{
    TemplateDialog dialog(kMnemonicWindow);
    QCOMPARE(accessibleName(dialog.control(10)), QStringLiteral("Name:"));
    const QList<GroupFrame *> frames = dialog.findChildren<GroupFrame *>();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(accessibleName(frames.constFirst()), QStringLiteral("Группа"));
    QCOMPARE(accessibleName(dialog.button(12)), QStringLiteral("Выбрать"));
    // The doubled mark stands for one visible "&", and the name has to follow what is drawn.
    QCOMPARE(accessibleName(dialog.button(13)), QStringLiteral("A & B"));
    // A label that names no box shows its text as a Windows static text does.
    QLabel *plain = nullptr;
    // "&Name:" has box 10 as its buddy, which leaves the other label. In "&&&" the first two marks
    // give one "&" and the third, before the space, vanishes.
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->buddy())
            plain = label;
    }
    QVERIFY(plain);
    QCOMPARE(plain->text(), QStringLiteral("Fish & Chips"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
