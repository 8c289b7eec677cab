/*
 * Checks the parts that the dialogs are built from: template dialogs laid out in dialog units with
 * their focus and keys, the report list that selects whole rows, and message boxes with their
 * answers, widths and texts. Geometry is tested against fixed pixel sizes for one font and
 * resolution, and against the dialog's own units for whatever font it got. A message box blocks
 * its caller, so those tests first give ModalDriver a callback that inspects the box and answers
 * it, and then call showMessage(). What they check after the call is copied to local variables
 * inside the callback.
 */
#include "guitest.h"

#include "dialogunits.h"
#include "messagebox.h"
#include "reportview.h"
#include "templatedialog.h"

#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <QtTest>

using namespace orvanta;
using namespace orvanta::test;

// The enums are column types in the test tables and travel through QVariant, so each has to be
// known to Qt's meta-type system before the first addColumn that names it.
Q_DECLARE_METATYPE(orvanta::TemplateId)
Q_DECLARE_METATYPE(orvanta::MessageIcon)
Q_DECLARE_METATYPE(orvanta::MessageButtons)
Q_DECLARE_METATYPE(orvanta::MessageAnswer)

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void missingDialogFontFallsBack();
    void templateSizeInPixels_data();
    void templateSizeInPixels();
    void templateIsLaidOutInDialogUnits();
    void labelGrowsToItsText_data();
    void labelGrowsToItsText();
    void firstTabStopHasTheFocus_data();
    void firstTabStopHasTheFocus();
    void dialogKeys_data();
    void dialogKeys();

    void reportViewSelectsWholeRows();
    void reportViewHidesSelectionWithoutFocus();
    void reportViewTellsClicksOnEmptySpace();

    void messageBoxIsOwnedAndAnswered_data();
    void messageBoxIsOwnedAndAnswered();
    void messageBoxKeepsAPathWhole_data();
    void messageBoxKeepsAPathWhole();
    void messageBoxIsAsWideAsItsCaption_data();
    void messageBoxIsAsWideAsItsCaption();
    void messageBoxShowsTextAsItIs_data();
    void messageBoxShowsTextAsItIs();
};

// Runs after each row. The dialogs and views of these tests live on the stack and are gone by now,
// even after a check that returned early, so this finds a window that outlived its test function.
void TestPlatform::cleanup()
{
    QVERIFY(visibleTopLevels().isEmpty());
}

// For a family that is not installed the font takes the application's family but keeps the 8
// points asked for, so the size of a dialog does not follow the size of the application's font.
void TestPlatform::missingDialogFontFallsBack()
{
    const QFont font = DialogUnits::dialogFont(QStringLiteral("No Such Dialog Font"), 8);
    QCOMPARE(font.family(), QGuiApplication::font().family());
    QCOMPARE(font.pointSize(), 8);
}

// Worked for the main window of 384 by 106 units: 384 * 7 / 4 = 672, and 106 * 13 / 8 = 172.25,
// which gives 172. Its path box at 41, 19 with 302 by 14 units comes to 71.75, 30.875, 528.5 and
// 22.75, hence 72, 31, 529 and 23. The width of 528.5 is the half that rounds up.
void TestPlatform::templateSizeInPixels_data()
{
    QTest::addColumn<TemplateId>("templateId");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("control");
    QTest::addColumn<QRect>("geometry");

    // DejaVu Sans 8 pt at 96 dpi: 353 px for the 52 letters, so 7 px to four horizontal units;
    // 13 px high to eight vertical units. Halves round up.
    QTest::newRow("main window, path") << TemplateId::MainWindow << QSize(672, 172) << 1000 << QRect(72, 31, 529, 23);
    QTest::newRow("editor, list") << TemplateId::MainFormEditor << QSize(679, 413) << 1028 << QRect(28, 31, 620, 302);
    QTest::newRow("picker, name") << TemplateId::JournalPicker << QSize(378, 192) << 1000 << QRect(124, 62, 212, 20);
    QTest::newRow("About, OK") << TemplateId::About << QSize(411, 89) << 1 << QRect(312, 11, 88, 26);
}

void TestPlatform::templateSizeInPixels()
{
    QFETCH(TemplateId, templateId);
    QFETCH(QSize, window);
    QFETCH(int, control);
    QFETCH(QRect, geometry);

    // Without "MS Shell Dlg" the dialogs take the application's font family at 8 pt.
    const QFont previous = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    // Puts the old font back on any way out, including the early returns of QSKIP and of a failed
    // QCOMPARE, so that later tests do not inherit DejaVu Sans. The dialog is declared after the
    // guard and is therefore destroyed before the font changes back.
    const auto restore = qScopeGuard([&] { QApplication::setFont(previous); });
    TemplateDialog dialog(templateId);
    const QFontInfo used(dialog.font());
    const qreal dpi = dialog.screen()->logicalDotsPerInch();
    // The expected pixels hold for this font, size and resolution alone. Anywhere else the row is
    // skipped and not failed; templateIsLaidOutInDialogUnits still checks the layout there.
    if (used.family() != QLatin1String("DejaVu Sans") || used.pointSize() != 8 || !qFuzzyCompare(dpi, 96.0)) {
        QSKIP(qPrintable(QStringLiteral("the sizes are those of DejaVu Sans 8 pt at 96 dpi, not %1 %2 pt at %3 dpi")
                                 .arg(used.family())
                                 .arg(used.pointSize())
                                 .arg(dpi)));
    }
    QCOMPARE(dialog.size(), window);
    QCOMPARE(dialog.control(control)->geometry(), geometry);
}

// The width column is a difference from what the text needs, not a width: -1 makes the template
// one unit too narrow, and 10 leaves room to spare.
void TestPlatform::labelGrowsToItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width"); // in dialog units
    QTest::addColumn<bool>("grows");

    QTest::newRow("a dialog unit short") << QStringLiteral("Наименование:") << -1 << true;
    QTest::newRow("half as wide as its text") << QStringLiteral("Наименование:") << -50 << true;
    QTest::newRow("with a mnemonic") << QStringLiteral("&Наименование:") << -1 << true;
    QTest::newRow("wide enough") << QStringLiteral("Наименование:") << 10 << false;
}

// The static texts as the font draws them: a label never cuts its text, and what stands beside
// it keeps its template's place and size.
void TestPlatform::labelGrowsToItsText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, grows);

    // The control template holds plain char pointers, so the bytes need a named owner that
    // outlives the dialog. The pointer into a temporary from toUtf8() would dangle at the end of
    // its statement.
    const QByteArray utf8 = text.toUtf8();
    // The template's width for the label: `width` dialog units more than the text needs.
    const QFont font = DialogUnits::dialogFont(QStringLiteral("MS Shell Dlg"), 8);
    const DialogUnits units(font);
    // Measured without the "&" and in the font that the template below asks for, so the result can
    // be compared with the label in the dialog.
    QLabel measure(QString(text).remove(u'&'));
    measure.setFont(font);
    int needed = 1;
    // Finds the smallest number of units whose pixel width holds the text. If the text takes 90 px
    // at 7 px to four units, 51 units give 89 px and 52 give 91, so needed is 52 and a row with -1
    // builds the label 51 units wide.
    while (units.toPixelsX(needed) < measure.sizeHint().width())
        ++needed;
    // The row with -50 could fall to zero or below with a narrow text, so the template keeps at
    // least one unit.
    const int templateWidth = qMax(1, needed + width);
    // The edit box starts two units past the label's template width, so a label that grows may
    // reach into it, and the button lies in a row below. The checks at the end demand that neither
    // gives way.
    const ControlTemplate controls[] = {
        {kStaticId, ControlKind::Static, utf8.constData(), 5, 5, templateWidth, 8, 0},
        {10, ControlKind::Edit, nullptr, 5 + templateWidth + 2, 5, 60, 12, ControlStyle::Border | ControlStyle::TabStop},
        {11, ControlKind::PushButton, "Выбрать", 5, 25, 50, 14, ControlStyle::TabStop},
    };
    const DialogTemplate window{TemplateId::Count, "Labels", 200, 50, "MS Shell Dlg", 8,
                                DialogStyle::Caption | DialogStyle::SysMenu, controls, std::size(controls)};
    TemplateDialog dialog(window);
    dialog.show();
    // The sizes are read once the window is exposed, so whatever the dialog adjusts on being shown
    // has taken effect.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QLabel *label = nullptr;
    // Found by its text, with or without the "&", so the test holds for a label that keeps the
    // mnemonic and for one that drops it.
    for (QLabel *l : dialog.findChildren<QLabel *>()) {
        if (l->text() == text || l->text() == QString(text).remove(u'&'))
            label = l;
    }
    QVERIFY(label);
    // The corner and the height have to be those of the template. The width alone may differ, and
    // it has to be larger in exactly the rows marked as growing.
    const QRect placed = units.toPixels(5, 5, templateWidth, 8);
    QCOMPARE(label->pos(), placed.topLeft());
    QCOMPARE(label->height(), placed.height());
    // sizeHint() is the width that the label's text asks for in the label's own font; at anything
    // less the text would be cut.
    QVERIFY2(label->width() >= label->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
    QCOMPARE(label->width() > placed.width(), grows);
    QCOMPARE(dialog.control(10)->geometry(), units.toPixels(5 + templateWidth + 2, 5, 60, 12));
    QCOMPARE(dialog.control(11)->geometry(), units.toPixels(5, 25, 50, 14));
}

// Converts the template's numbers with the dialog's own units, so unlike templateSizeInPixels it
// holds for any font and resolution.
void TestPlatform::templateIsLaidOutInDialogUnits()
{
    TemplateDialog dialog(TemplateId::MainWindow);
    const DialogUnits &units = dialog.units();
    QCOMPARE(dialog.size(), QSize(units.toPixelsX(384), units.toPixelsY(106)));
    QCOMPARE(dialog.control(1000)->geometry(), units.toPixels(41, 19, 302, 14));
    QCOMPARE(dialog.control(1001)->geometry(), units.toPixels(349, 19, 21, 14));
    QCOMPARE(dialog.button(1003)->text(), QStringLiteral("Дополнительно"));

    // A combo box is as high as its font asks; the template's height is for the dropped list.
    TemplateDialog picker(TemplateId::MainFormPicker);
    auto *combo = picker.control<QComboBox>(1005);
    // The size is passed as zero because the top left corner is all that is taken from the result.
    QCOMPARE(combo->geometry().topLeft(), picker.units().toPixels(72, 17, 0, 0).topLeft());
    QCOMPARE(combo->width(), picker.units().toPixelsX(121));
    QVERIFY(combo->height() < picker.units().toPixelsY(95));
}

void TestPlatform::firstTabStopHasTheFocus_data()
{
    QTest::addColumn<TemplateId>("templateId");
    QTest::addColumn<int>("focused");
    QTest::newRow("main window: the path") << TemplateId::MainWindow << 1000;
    QTest::newRow("editor: Выход") << TemplateId::MainFormEditor << 1003;
    QTest::newRow("picker: the data code") << TemplateId::JournalPicker << 1005;
    QTest::newRow("About: OK") << TemplateId::About << 1;
}

// focusWidget() of the dialog names the child that holds the focus within it, even if the window
// system has not made the dialog the active window.
void TestPlatform::firstTabStopHasTheFocus()
{
    QFETCH(TemplateId, templateId);
    QFETCH(int, focused);
    TemplateDialog dialog(templateId);
    dialog.show();
    QCOMPARE(dialog.focusWidget(), dialog.control(focused));
    dialog.close();
}

// The last two columns go together. A row that clicks a button expects the dialog to stay open,
// since the test connects the buttons to nothing but a counter; a row that ends the dialog expects
// no click. Enter away from a push button therefore accepts, and Escape rejects, without a detour
// through one of the counted buttons.
void TestPlatform::dialogKeys_data()
{
    QTest::addColumn<TemplateId>("templateId");
    QTest::addColumn<int>("focused"); // control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicked"); // button clicked; 0 none
    QTest::addColumn<int>("result");  // -1 still open

    QTest::newRow("Enter on a push button clicks it")
            << TemplateId::MainFormEditor << 1001 << int(Qt::Key_Return) << 1001 << -1;
    QTest::newRow("keypad Enter on a push button clicks it")
            << TemplateId::MainFormEditor << 1029 << int(Qt::Key_Enter) << 1029 << -1;
    QTest::newRow("Enter on the list is OK") << TemplateId::MainFormEditor << 1028 << int(Qt::Key_Return) << 0 << int(QDialog::Accepted);
    QTest::newRow("Enter in an edit box is OK") << TemplateId::MainWindow << 1000 << int(Qt::Key_Return) << 0 << int(QDialog::Accepted);
    QTest::newRow("Enter in a combo box is OK") << TemplateId::MainFormPicker << 1005 << int(Qt::Key_Return) << 0 << int(QDialog::Accepted);
    QTest::newRow("Escape on a push button is Cancel")
            << TemplateId::MainFormEditor << 1001 << int(Qt::Key_Escape) << 0 << int(QDialog::Rejected);
    QTest::newRow("Escape in a combo box is Cancel")
            << TemplateId::MainFormPicker << 1006 << int(Qt::Key_Escape) << 0 << int(QDialog::Rejected);
    QTest::newRow("Space on a push button clicks it") << TemplateId::MainWindow << 1001 << int(Qt::Key_Space) << 1001 << -1;
}

void TestPlatform::dialogKeys()
{
    QFETCH(TemplateId, templateId);
    QFETCH(int, focused);
    QFETCH(int, key);
    QFETCH(int, clicked);
    QFETCH(int, result);

    TemplateDialog dialog(templateId);
    dialog.show();
    QList<std::pair<int, QPushButton *>> buttons;
    QList<QSignalSpy *> spies;
    // button() gives null for an id that the template under test lacks, so the list ends up
    // holding the buttons this dialog has.
    for (int id : {1001, 1003, 1026, 1029}) {
        if (QPushButton *button = dialog.button(id))
            buttons.append({id, button});
    }
    int clicks = 0;
    int clickedId = 0;
    for (const auto &[id, button] : buttons) {
        // The copy id = id is needed because before C++20 a lambda cannot capture a structured
        // binding by reference. All buttons found share the two counters, so a press of the wrong
        // button shows up as well as a missing one.
        connect(button, &QPushButton::clicked, &dialog, [&, id = id] {
            ++clicks;
            clickedId = id;
        });
    }
    QWidget *target = dialog.control(focused);
    target->setFocus();
    // Sets a trap for an editable combo box: its one entry begins with the text typed afterwards.
    // By default such a box may complete "Text" to "Text1", or add "Text" as a new entry on
    // Return. The entry count and the text checked after the key rule out both.
    if (auto *combo = qobject_cast<QComboBox *>(target)) {
        combo->addItem(QStringLiteral("Text1"));
        combo->setCurrentIndex(-1);
        typeText(combo->lineEdit(), QStringLiteral("Text"));
    }
    QVERIFY(dialog.focusWidget());
    // Sent to the widget that holds the focus in the dialog, the one a key from the keyboard would
    // reach.
    QTest::keyClick(dialog.focusWidget(), Qt::Key(key));

    QCOMPARE(clicks, clicked ? 1 : 0);
    QCOMPARE(clickedId, clicked);
    QCOMPARE(dialog.isVisible(), result == -1);
    // A QDialog starts out with the result 0, the same value as Rejected. The result therefore
    // proves nothing while the dialog is open and is compared just for the rows that end it.
    if (result != -1)
        QCOMPARE(dialog.result(), result);
    if (auto *combo = qobject_cast<QComboBox *>(dialog.control(focused))) {
        QCOMPARE(combo->count(), 1); // the typed text was not made an entry
        QCOMPARE(combo->currentText(), QStringLiteral("Text"));
    }
    dialog.close();
}

namespace {

// The caller's object owns the model. A view does not take ownership in setModel(), so the tests
// pass the view as parent and the model goes with it. The cells read r0c0 to r2c1.
QStandardItemModel *threeRows(QObject *parent)
{
    auto *model = new QStandardItemModel(3, 2, parent);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column)
            model->setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
    }
    return model;
}

} // namespace

void TestPlatform::reportViewSelectsWholeRows()
{
    ReportView view;
    view.setModel(threeRows(&view));
    view.resize(300, 200);
    view.show();
    QVERIFY(view.showGrid());
    // Clicks a single cell in each of two rows, the second with Ctrl to add to the selection. Two
    // whole rows of two columns make the four selected cells expected below.
    clickRow(&view, 2, 1);
    clickRow(&view, 0, 1, Qt::ControlModifier);
    QCOMPARE(view.selectionModel()->selectedRows().size(), 2);
    QCOMPARE(view.selectionModel()->selectedIndexes().size(), 4); // every cell of both rows
    // The topmost selected row counts, not the one clicked first: row 2 was clicked before row 0.
    QCOMPARE(view.firstSelectedRow(), 0);
    view.close();
}

void TestPlatform::reportViewHidesSelectionWithoutFocus()
{
    QWidget window;
    auto *view = new ReportView(&window);
    view->setModel(threeRows(view));
    view->setGeometry(0, 0, 300, 150);
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 160, 100, 20);
    window.resize(300, 200);
    window.show();
    view->selectRow(1);

    const QRect cell = view->visualRect(view->model()->index(1, 1));
    // A point 3 px inside the right edge at mid-height, which the short text r1c1 does not reach,
    // so the pixel shows the background alone.
    const QPoint blank(cell.right() - 3, cell.center().y()); // past the text
    // The application's palette is the reference and not the view's own, so a change that the view
    // makes to its palette cannot shift the colours it is measured against.
    const QPalette normal = QApplication::palette(view);
    // Renders the viewport anew on each call, so the colour is that of the moment and not of an
    // earlier paint.
    const auto colourAt = [&] { return view->viewport()->grab().toImage().pixelColor(blank); };

    // hasFocus() is true only in the active window, and the window system may not activate a test
    // window by itself.
    QApplication::setActiveWindow(&window);
    view->setFocus();
    QVERIFY(view->hasFocus());
    QCOMPARE(colourAt(), normal.color(QPalette::Active, QPalette::Highlight));
    other->setFocus();
    QVERIFY(!view->hasFocus());
    const QColor unfocused = colourAt();
    // Both highlight colours are ruled out. The inactive one is how Qt usually draws a selection
    // without the focus, and it would still mark the row.
    QVERIFY(unfocused != normal.color(QPalette::Active, QPalette::Highlight));
    QVERIFY(unfocused != normal.color(QPalette::Inactive, QPalette::Highlight));
    QCOMPARE(view->firstSelectedRow(), 1); // hidden, not lost
    window.close();
}

void TestPlatform::reportViewTellsClicksOnEmptySpace()
{
    ReportView view;
    view.setModel(threeRows(&view));
    view.resize(300, 300);
    view.show();
    QSignalSpy clicks(&view, &ReportView::listClicked);
    clickRow(&view, 1);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(view.firstSelectedRow(), 1);
    // Five pixels above the bottom of the viewport, below the last of the three rows, so no cell
    // is hit. The click still has to be signalled, which makes the count 2, and it has to clear
    // the selection, which makes the first row -1.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, view.viewport()->height() - 5));
    QCOMPARE(clicks.size(), 2);
    QCOMPARE(view.firstSelectedRow(), -1);
    view.close();
}

// Two columns use -1 for "none": press for Escape instead of a button, and shownIcon for a box
// without a picture. Escape has to give Cancel where the box offers it, No in a yes-or-no
// question, and OK where that is the single button.
void TestPlatform::messageBoxIsOwnedAndAnswered_data()
{
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<int>("press"); // the button pressed, or Escape
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<int>("shownIcon"); // the style's picture the box shows; -1 none
    QTest::addColumn<QStringList>("shownButtons");

    const QStringList ok{QStringLiteral("OK")};
    // The test sorts the captions it finds before comparing, since the order of the buttons in a
    // box depends on the platform's style.
    const QStringList okCancel{QStringLiteral("Cancel"), QStringLiteral("OK")}; // sorted
    QTest::newRow("question, OK") << MessageIcon::Question << MessageButtons::OkCancel << int(QMessageBox::Ok)
                                  << MessageAnswer::Ok << int(QStyle::SP_MessageBoxQuestion) << okCancel;
    QTest::newRow("question, Cancel") << MessageIcon::Question << MessageButtons::OkCancel
                                      << int(QMessageBox::Cancel) << MessageAnswer::Cancel
                                      << int(QStyle::SP_MessageBoxQuestion) << okCancel;
    QTest::newRow("question, Escape") << MessageIcon::Question << MessageButtons::OkCancel << -1
                                      << MessageAnswer::Cancel << int(QStyle::SP_MessageBoxQuestion) << okCancel;
    QTest::newRow("exclamation, OK") << MessageIcon::Exclamation << MessageButtons::Ok << int(QMessageBox::Ok)
                                     << MessageAnswer::Ok << int(QStyle::SP_MessageBoxWarning) << ok;
    QTest::newRow("no icon, Escape is OK") << MessageIcon::None << MessageButtons::Ok << -1 << MessageAnswer::Ok
                                           << -1 << ok;
    // Our own questions answer in our words, whatever language Qt speaks.
    const QStringList yesNo{QStringLiteral("Да"), QStringLiteral("Нет")};
    const QStringList yesNoCancel{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")};
    QTest::newRow("yes or no, Да") << MessageIcon::Question << MessageButtons::YesNo << int(QMessageBox::Yes)
                                   << MessageAnswer::Yes << int(QStyle::SP_MessageBoxQuestion) << yesNo;
    QTest::newRow("yes or no, Escape is Нет") << MessageIcon::Question << MessageButtons::YesNo << -1
                                              << MessageAnswer::No << int(QStyle::SP_MessageBoxQuestion) << yesNo;
    QTest::newRow("yes, no or cancel, Нет") << MessageIcon::Question << MessageButtons::YesNoCancel
                                            << int(QMessageBox::No) << MessageAnswer::No
                                            << int(QStyle::SP_MessageBoxQuestion) << yesNoCancel;
    QTest::newRow("yes, no or cancel, Escape is Отмена") << MessageIcon::Question << MessageButtons::YesNoCancel
                                                         << -1 << MessageAnswer::Cancel
                                                         << int(QStyle::SP_MessageBoxQuestion) << yesNoCancel;
}

void TestPlatform::messageBoxIsOwnedAndAnswered()
{
    QFETCH(MessageIcon, icon);
    QFETCH(MessageButtons, buttons);
    QFETCH(int, press);
    QFETCH(MessageAnswer, answer);
    QFETCH(int, shownIcon);
    QFETCH(QStringList, shownButtons);

    TemplateDialog owner(TemplateId::MainFormEditor);
    owner.show();
    ModalDriver driver;
    // Registered before showMessage(), which does not return until the box is answered. A check
    // that fails in here returns from the lambda, not from the test.
    driver.onNext([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), &owner);
        QCOMPARE(box->text(), QStringLiteral("Текст"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Заголовок"));
        // The picture on the screen, compared with the style's own at the size shown.
        const QPixmap shown = box->iconPixmap();
        if (shownIcon < 0) {
            QVERIFY(shown.isNull());
        } else {
            QVERIFY(!shown.isNull());
            // Rendered at the logical size and pixel ratio of the picture shown, because images of
            // different sizes would compare as unequal even with the same drawing.
            const QPixmap expected = box->style()
                    ->standardIcon(QStyle::StandardPixmap(shownIcon), nullptr, box)
                    .pixmap(shown.deviceIndependentSize().toSize(), shown.devicePixelRatio());
            QCOMPARE(shown.toImage(), expected.toImage());
        }
        QStringList texts;
        // Styles may put a mnemonic "&" into a caption, so it is taken out before comparing.
        for (QAbstractButton *button : box->buttons())
            texts.append(button->text().remove(QLatin1Char('&')));
        texts.sort();
        QCOMPARE(texts, shownButtons);
        // Comes last, because the press ends the box and the checks above need it open.
        if (press < 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->button(QMessageBox::StandardButton(press)), Qt::LeftButton);
    });
    QCOMPARE(showMessage(&owner, QStringLiteral("Текст"), QStringLiteral("Заголовок"), icon, buttons), answer);
    // Without this, a box that did not appear would leave the checks in the callback unrun and
    // unnoticed.
    QVERIFY(driver.done());
    owner.close();
}

// A path below the text stays on one line, and the box is as wide as it needs: wider than Qt
// lets a text grow before it wraps it (half the screen).
void TestPlatform::messageBoxKeepsAPathWhole_data()
{
    QTest::addColumn<double>("screens"); // the path's width, in the screen's widths
    QTest::addColumn<bool>("oneLine");   // the path fits in the box as one line
    QTest::addColumn<bool>("asQuestion"); // the replace question, or the reason for a failure

    // At 0.6 of the screen the path is past the half at which Qt wraps but still has room on one
    // line. At 2.5 no box that stays on the screen can hold it in one line, so it has to break.
    QTest::newRow("wider than half the screen, one line") << 0.6 << true << false;
    QTest::newRow("wider than the screen, in the replace question") << 2.5 << false << true;
    QTest::newRow("wider than the screen, in a failure") << 2.5 << false << false;
}

// The text wraps, a path only after a separator: whatever the box shows is whole, and the box
// stays on the screen.
void TestPlatform::messageBoxKeepsAPathWhole()
{
    QFETCH(double, screens);
    QFETCH(bool, oneLine);
    QFETCH(bool, asQuestion);

    TemplateDialog owner(TemplateId::MainFormEditor);
    const QRect screen = owner.screen()->availableGeometry();
    QString path = QStringLiteral("C:\\Брисвейн");
    // Appends \Папка-0000, \Папка-0001 and so on until the path reaches the wanted share of the
    // screen. Measuring, where a fixed number of folders would depend on the machine, keeps the
    // rows valid for any font and screen.
    for (int i = 0; owner.fontMetrics().horizontalAdvance(path) < screens * screen.width(); ++i)
        path += QStringLiteral("\\Папка-%1").arg(i, 4, 10, QLatin1Char('0'));
    path += QStringLiteral("\\Config.xml");
    // In the question the path stands a second time, in the middle of a sentence, so wrapping has
    // to work there as well as on a line of its own.
    const QString why = asQuestion ? QStringLiteral("Файл %1 не прочитан, другие разделы будут записаны пустыми.").arg(path)
                                   : QStringLiteral("Доступ запрещён.");
    const QString informative = path + u'\n' + why;
    owner.show();
    QString shown;
    QRect box;
    int labelWidth = 0, labelHeight = 0, widestLine = 0, linesHeight = 0, pathWidth = 0;
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        auto *label = modal->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(label);
        shown = label->text();
        box = modal->frameGeometry();
        labelWidth = label->contentsRect().width();
        labelHeight = label->contentsRect().height();
        // Measured in the label's font, which need not be the owner's font that the path was built
        // with. The checks after the call rely on this width.
        pathWidth = label->fontMetrics().horizontalAdvance(path);
        // The label's text laid out as the label draws it.
        for (const QString &paragraph : shown.split(u'\n')) {
            // Each paragraph is laid out at the label's width. A piece with no place to break runs
            // past that width and makes naturalTextWidth() larger than labelWidth, which reveals
            // text cut at the side; the summed line heights reveal text cut at the bottom.
            QTextLayout layout(paragraph, label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // Has to come before the line is measured and before the next createLine(), which
                // carries on where this line ends.
                line.setLineWidth(labelWidth);
                widestLine = qMax(widestLine, qCeil(line.naturalTextWidth()));
                linesHeight += label->fontMetrics().height();
            }
            layout.endLayout();
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    showMessage(&owner, asQuestion ? QStringLiteral("Заменить существующий файл?") : QStringLiteral("Couldn't create the file!"),
                QStringLiteral("Orvanta"), asQuestion ? MessageIcon::Question : MessageIcon::Exclamation,
                asQuestion ? MessageButtons::YesNo : MessageButtons::Ok, informative);
    QVERIFY(driver.done());

    // Guards the setup: a path narrower than half the screen would fit without any special
    // treatment, and the row would prove nothing.
    QVERIFY(pathWidth > screen.width() / 2);
    // Compared through readText(), so the label may hold the text in another form, as long as it
    // reads the same in full.
    QCOMPARE(readText(shown), informative);
    QVERIFY2(widestLine <= labelWidth, qPrintable(QStringLiteral("%1 > %2").arg(widestLine).arg(labelWidth)));
    QVERIFY2(linesHeight <= labelHeight, qPrintable(QStringLiteral("%1 > %2").arg(linesHeight).arg(labelHeight)));
    // The frame geometry includes the title bar and borders, so the window as a whole has to be on
    // the screen and not just its contents.
    QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    if (oneLine)
        QVERIFY2(labelWidth >= pathWidth, qPrintable(QStringLiteral("%1 < %2").arg(labelWidth).arg(pathWidth)));
    else
        QVERIFY(pathWidth > screen.width());
    owner.close();
}

// The widened column says whether the box has to be wider than a plain QMessageBox with the same
// text. The last row is the counterpart to the others: its text already makes the box wide enough
// for the short caption, so nothing may be added.
void TestPlatform::messageBoxIsAsWideAsItsCaption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("widened"); // wider than Qt makes it for its text

    QTest::newRow("no text: Error file") << QString() << QStringLiteral("Error file") << true;
    QTest::newRow("short text, long caption")
            << QStringLiteral("Да") << QStringLiteral("Конфигурационный файл не определен в этом окне") << true;
    // Qt wraps a text wider than half the screen; the line stays whole while the screen has room.
    QTest::newRow("long text, short caption")
            << QStringLiteral("Удалить выбранный файл: Number10 из списка полей главной формы и журнала?")
            << QStringLiteral("Сообщение") << true;
    QTest::newRow("short text, short caption") << QStringLiteral("Удалить выбранные поля: 12?") << QStringLiteral("Сообщение")
                                               << false;
}

void TestPlatform::messageBoxIsAsWideAsItsCaption()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(bool, widened);

    TemplateDialog owner(TemplateId::MainFormEditor);
    owner.show();
    int width = 0;
    int titleBar = 0;
    QPoint centre;
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        width = modal->width();
        titleBar = modal->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        centre = modal->geometry().center();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    showMessage(&owner, text, caption, MessageIcon::None);
    QVERIFY(driver.done());

    // Qt's own box for the same text, as wide as that text needs.
    QMessageBox plain(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, &owner);
    // Shown and not just constructed, because a QMessageBox settles its size when it is shown.
    // show() returns at once, so no callback is needed to answer this box.
    plain.show();
    const int textWidth = plain.width();
    plain.close();

    // QMdiSubWindowTitleBar is the class name under which Qt keeps a font for window titles. With
    // a caption of 120 px and a title bar 24 px high, the box has to be at least 120 + 3 * 24 =
    // 192 px wide.
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption);
    // The caption with the window icon and the close box beside it, and room around them.
    QVERIFY2(width >= captionWidth + 3 * titleBar,
             qPrintable(QStringLiteral("%1 < %2 + 3 * %3").arg(width).arg(captionWidth).arg(titleBar)));
    QVERIFY(width >= textWidth);
    QCOMPARE(width > textWidth, widened);
    // Still centred over its owner, give or take the rounding of two halves.
    QVERIFY(qAbs(centre.x() - owner.geometry().center().x()) <= 2);
    owner.close();
}

void TestPlatform::messageBoxShowsTextAsItIs_data()
{
    QTest::addColumn<QString>("informative");
    QTest::newRow("a path") << QStringLiteral("C:\\Брисвейн\\Config.xml\nДоступ запрещён.");
    // Qt would take these for markup: a tag in the first line, an escaped "<".
    QTest::newRow("a tag in a folder's name") << QStringLiteral("/srv/<b>Брисвейн</b>/Config.xml\nДоступ запрещён.");
    QTest::newRow("an entity in a folder's name") << QStringLiteral("/srv/&lt;old&gt; & new/Config.xml");
}

// The text under the message is shown as it is, whatever it holds, in the message box and in the
// box that waits for the lock.
void TestPlatform::messageBoxShowsTextAsItIs()
{
    QFETCH(QString, informative);
    TemplateDialog owner(TemplateId::MainFormEditor);
    owner.show();
    // What a label shows, markup or not, as a person reads it.
    const auto shownTexts = [](QWidget *box) {
        QStringList shown;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            // A label with AutoText decides by its contents whether they are markup, so the same
            // function is asked here. Text taken for markup goes through QTextDocument, which
            // drops tags and resolves entities: a folder name with <b> in it would come out
            // without the tag and no longer match.
            const bool rich = label->textFormat() == Qt::RichText
                    || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            QTextDocument document;
            if (rich)
                document.setHtml(label->text());
            shown << readText(rich ? document.toPlainText() : label->text());
        }
        return shown;
    };
    QStringList shown;
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        shown = shownTexts(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    showMessage(&owner, QStringLiteral("Couldn't create the file!"), QStringLiteral("Orvanta"), MessageIcon::Exclamation,
                MessageButtons::Ok, informative);
    QVERIFY(driver.done());
    // contains() compares whole strings, so a single label has to show the complete text. On
    // failure the message lists what the labels did show.
    QVERIFY2(shown.contains(informative), qPrintable(shown.join(u'|')));

    WaitingBox waiting(&owner, QStringLiteral("Orvanta"));
    waiting.setText(QStringLiteral("Файл записывает другая программа."), informative);
    QWidget *box = nullptr;
    // The waiting box need not be up after the first wait(). The loop calls it with 20 at most 100
    // times, and stops as soon as a modal window is there or wait() returns false.
    for (int i = 0; !box && i < 100 && waiting.wait(20); ++i)
        box = QApplication::activeModalWidget();
    QVERIFY(box);
    QVERIFY2(shownTexts(box).contains(informative), qPrintable(shownTexts(box).join(u'|')));
    owner.close();
}

// Runs the test slots in the order of their declaration, under one QApplication, which is why a
// test that changes the application's font has to restore it.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
