// Changing and moving fields in place, the list's keys, and the history of an editor's steps,
// each checked in the list, in the document and in the bytes the save then writes.

#include "editordriver.h"
#include "../testutil.h"

#include "configurationsave.h"
#include "fieldpicker.h"
#include "reportview.h"
#include "sectiondocument.h"
#include "sectionwindows.h"

#include <QApplication>
#include <QUndoStack>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

// Drives a real section editor with simulated keys, clicks and drags, then compares what the list
// shows, what the document holds and what the save writes. A test opens its editor on the file
// that init() wrote, queues the answer a picker or message will need, and then sends the input
// that opens it, since that call does not return until the window is closed. Expected rows are
// written as cells joined with "|", so one QStringList serves for all three comparisons. save()
// comes last in a test that uses it with success, because it closes the editor. Both enums below
// are registered so that they can be test data columns.
Q_DECLARE_METATYPE(orvanta::Section)
Q_DECLARE_METATYPE(orvanta::MessageAnswer)

namespace {

// Cells are code, name and dictionary. "***" is what an empty cell looks like in these tests, so
// the last row has no dictionary value. Many tests build their expected lists from these rows by
// position and some spell out the codes Text1, Number2 and Date, so reordering or renaming them
// changes expected results far below.
const QStringList kMainForm{QStringLiteral("Text1|один|Да"), QStringLiteral("Number2|два|Нет"),
                            QStringLiteral("Date|три|***")};

// The file every editor here opens: three Main form fields, the example's other sections.
QByteArray fixture()
{
    return configDocument(exampleJournal(), values(kMainForm), exampleAdditional());
}

// The same rows as fixture() writes, in the form the list and the picker show them. The Journal
// and Additional rows are typed out here and must agree with exampleJournal() and
// exampleAdditional(). Only the Main form has a third cell.
QStringList fixtureRows(Section section)
{
    switch (section) {
    case Section::MainForm: return kMainForm;
    case Section::Journal:
        return {QStringLiteral("Text1|Фамилия"), QStringLiteral("Date2|Дата & время")};
    case Section::Additional: return {QStringLiteral("Number1|Код")};
    }
    // Reached only with a value outside the three cases, which all return; without it such a call
    // would run off the end of a non-void function.
    return {};
}

// What the save writes when `section` holds `rows` and the others are as in the fixture.
QByteArray documentWith(Section section, const QStringList &rows)
{
    // Just one section is swapped and the other two keep the fixture's values, so a whole-file
    // comparison also shows that editing one section left the others alone. With Section::MainForm
    // and kMainForm the result equals fixture().
    return configDocument(section == Section::Journal ? values(rows) : exampleJournal(),
                          section == Section::MainForm ? values(rows) : values(kMainForm),
                          section == Section::Additional ? values(rows) : exampleAdditional());
}

// The active window, whose keys work. Without a window manager nothing gives the activation back
// to the editor when its picker closes, so the tests do it.
[[nodiscard]] bool activate(SectionEditor *editor)
{
    // activateWindow() only asks for the activation, which arrives later through the event loop.
    // Without the wait the next key could be sent while the window is still inactive and its
    // shortcuts do not fire.
    editor->activateWindow();
    return QTest::qWaitForWindowActive(editor);
}

// The order of the conditions matters: if openEditor() fails, the short circuit keeps the editor
// pointer from being used. Callers wrap the result in QVERIFY, so a test stops here instead of
// sending input to an editor that is not ready.
[[nodiscard]] bool openActive(std::unique_ptr<SectionEditor> &editor, Section section, const QString &path)
{
    return openEditor(editor, section, path) && editor->isVisible() && activate(editor.get());
}

// Looked up by object name and type together: renaming the widget, or changing its class, makes
// this return null.
ReportView *fieldList(SectionEditor *editor)
{
    return editor->findChild<ReportView *>(QStringLiteral("fieldList"));
}

// The name goes through QLatin1String, so it has to be the plain ASCII object name and not the
// button's Russian caption.
QPushButton *editorButton(SectionEditor *editor, const char *name)
{
    return editor->findChild<QPushButton *>(QLatin1String(name));
}

// The selection model gives rows in the order of its selection ranges, which depends on how they
// were clicked. Sorting makes clicks on 2 and then 0 compare equal to {0, 2}.
QList<int> selectedRows(ReportView *list)
{
    QList<int> rows;
    for (const QModelIndex &index : list->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces a box's text as the user does: everything selected, then typed over.
void retype(QLineEdit *edit, const QString &text)
{
    // Delete is pressed as a step of its own because `text` may be empty: typing nothing over a
    // selection would leave the old text in place.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// What a picker opened for a change showed in its boxes, "code|name[|dictionary]".
QString pickerBoxes(QWidget *picker)
{
    // The result has the shape of a fixture row, so it can be compared with one directly. The
    // dictionary box is found in a Main form picker alone, which is why the other sections give
    // two cells. An empty cell of an existing row comes up as "***", while a picker for adding
    // gives "||".
    QStringList boxes{picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->currentText(),
                      picker->findChild<QLineEdit *>(QStringLiteral("nameBox"))->text()};
    if (auto *dictionary = picker->findChild<QComboBox *>(QStringLiteral("dictionaryBox")))
        boxes.append(dictionary->currentText());
    return boxes.join(QLatin1Char('|'));
}

// Answers the picker: types `typed` ("code|name[|dictionary]") over its boxes and presses
// "Выбрать"; records what the boxes showed first.
ModalDriver::Action choose(const QString &typed, QString *shown)
{
    // Runs later, while the picker is open, so `typed` is copied into the lambda. `shown` is a
    // bare pointer: the string it points to must outlive the driver's use of the action, which is
    // why the tests declare it before the driver.
    return [typed, shown](QWidget *picker) {
        *shown = pickerBoxes(picker);
        // Splitting keeps empty cells: "Number9||" gives "Number9" and two empty strings, and
        // retype() then clears those two boxes. value() returns an empty string for a cell that is
        // not there, where at() would assert.
        const QStringList cells = typed.split(QLatin1Char('|'));
        retype(picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->lineEdit(), cells.value(0));
        retype(picker->findChild<QLineEdit *>(QStringLiteral("nameBox")), cells.value(1));
        if (auto *dictionary = picker->findChild<QComboBox *>(QStringLiteral("dictionaryBox")))
            retype(dictionary->lineEdit(), cells.value(2));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    };
}

QPoint rowCenter(ReportView *list, int row)
{
    // The rectangle is that of the cell in column 1, in viewport coordinates. Mouse events must
    // therefore go to list->viewport() and not to the list itself, or they would land off target
    // by the header and frame.
    return list->visualRect(list->model()->index(row, 1)).center();
}

// As the system delivers it: a click, then the second press as a double-click, then its release.
void doubleClickRow(ReportView *list, int row)
{
    // Taken once before the first press, so all the events hit the same point; a double-click
    // spread over two positions might not count as one.
    const QPoint at = rowCenter(list, row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Selects a row with the keys only (End and Home select, as the top row is already current).
void selectWithKeys(ReportView *list, int row)
{
    // Going to the bottom first makes Home a real move, and a real move is what selects row 0. For
    // row 2 the keys are End, Home, Down, Down. The row must exist, since Down on the last row
    // stays there and would silently select another one.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
}

// Presses on row `from`, moves the mouse in steps and lets go at `to` (viewport coordinates).
void dragRow(ReportView *list, int from, QPoint to)
{
    QWidget *viewport = list->viewport();
    const QPoint start = rowCenter(list, from);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // The last step has i == steps and so ends exactly on `to`; a drop 40 pixels lower is reached
    // by moves of 10, 20, 30 and 40. Moves are needed between press and release because a view
    // begins a drag only once the mouse has travelled some distance with the button held.
    const int steps = 4;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(viewport, start + (to - start) * i / steps);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data. The tests share nothing but the two members that init() sets anew, so they can
// run alone or in any order.
class TestFieldEditing : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each data row, not once per test function.
    void init();
    void cleanup();

    void changeReplacesTheRowInPlace_data();
    void changeReplacesTheRowInPlace();
    void changeClosedWithoutAResult_data();
    void changeClosedWithoutAResult();
    void changeOfValuesWiderThanTheirBoxes();

    void moveWithKeys_data();
    void moveWithKeys();
    void moveByDragging_data();
    void moveByDragging();

    void deleteKeyAsksForTheSelectedRow_data();
    void deleteKeyAsksForTheSelectedRow();
    void deleteQuestionNamesTheCodes_data();
    void deleteQuestionNamesTheCodes();
    void pickerFromTheListGivesTheFocusBack_data();
    void pickerFromTheListGivesTheFocusBack();
    void typingInTheChangePickerReplacesTheCode();
    void insertKeyAddsBelowTheSelectedRow();
    void keysWorkWhereverTheFocusIs_data();
    void keysWorkWhereverTheFocusIs();

    void undoAndRedoEachStep_data();
    void undoAndRedoEachStep();
    void historyOfSeveralSteps();
    void historySurvivesAFailedSave();
    void historyEndsWithTheEditor();

private:
    // Presses "Запомнить" and returns the bytes written.
    QByteArray save(SectionEditor *editor);
    // Performs one step of the named kind on the Main form fixture; false when it could not.
    [[nodiscard]] bool performStep(SectionEditor *editor, const QString &step);

    // Holds the input file, and also the Config.xml that the editor's save writes and save() reads
    // back.
    std::unique_ptr<CurrentTemporaryDir> m_dir;
    // The file the editors open. The save goes to another name in the same folder, so a save that
    // wrote nothing cannot pass by having the input read back.
    QString m_fields;
};

// A new folder for each data row means that a Config.xml left by an earlier row cannot satisfy a
// later comparison. If a check fails here, QtTest skips the test function for that row.
void TestFieldEditing::init()
{
    m_dir = std::make_unique<CurrentTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fields = m_dir->filePath(QStringLiteral("fields.xml"));
    QVERIFY(writeAll(m_fields, fixture()));
}

// The folder goes first because a failing QVERIFY returns at once and would leave it behind. The
// check then fails any test that leaves an editor, picker or message on the screen, where it could
// take the activation from the next test.
void TestFieldEditing::cleanup()
{
    m_dir.reset();
    QVERIFY(visibleTopLevels().isEmpty());
}

// When no file results, a marker in angle brackets is returned in place of the bytes. QCOMPARE
// then fails with the reason in its output, and a test that expects a failed save can compare
// against the marker itself.
QByteArray TestFieldEditing::save(SectionEditor *editor)
{
    MessageRecorder messages(editor);
    QTest::mouseClick(editorButton(editor, "saveButton"), Qt::LeftButton);
    if (!messages.requests.isEmpty())
        return "<message: " + messages.requests.first().text.toUtf8() + ">";
    // A good save closes the editor and sets saved(); either one missing means that any bytes on
    // disk are not to be trusted as the result. After a success the editor is hidden, so nothing
    // more can be done with it by keys or mouse.
    if (editor->isVisible() || !editor->saved())
        return "<not saved>";
    return readAll(m_dir->filePath(QStringLiteral("Config.xml")));
}

void TestFieldEditing::changeReplacesTheRowInPlace_data()
{
    QTest::addColumn<Section>("section");
    // Either "F2" or "double-click"; the test treats anything other than "F2" as a double-click.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("main form, double-click")
            << Section::MainForm << QStringLiteral("double-click") << 1
            << QStringLiteral("Text7|Новое|Да")
            << QStringList{QStringLiteral("Text1|один|Да"), QStringLiteral("Text7|Новое|Да"),
                           QStringLiteral("Date|три|***")};
    // Emptied boxes are expected back as "***", in the list and in the saved bytes alike:
    // "Number9||" typed gives "Number9|***|***".
    QTest::newRow("main form, F2, name and dictionary emptied")
            << Section::MainForm << QStringLiteral("F2") << 0 << QStringLiteral("Number9||")
            << QStringList{QStringLiteral("Number9|***|***"), QStringLiteral("Number2|два|Нет"),
                           QStringLiteral("Date|три|***")};
    // The code box takes text that its list does not offer, and the change has to keep it exactly
    // as typed.
    QTest::newRow("main form, F2 on the last row, a code outside the catalogue")
            << Section::MainForm << QStringLiteral("F2") << 2 << QStringLiteral("Text11|три|Нет")
            << QStringList{QStringLiteral("Text1|один|Да"), QStringLiteral("Number2|два|Нет"),
                           QStringLiteral("Text11|три|Нет")};
    QTest::newRow("journal, F2")
            << Section::Journal << QStringLiteral("F2") << 1 << QStringLiteral("Number5|Сумма")
            << QStringList{QStringLiteral("Text1|Фамилия"), QStringLiteral("Number5|Сумма")};
    // An Additional row has two cells, so "Text2|" clears the name and there is no dictionary box
    // to fill.
    QTest::newRow("additional, double-click, name emptied")
            << Section::Additional << QStringLiteral("double-click") << 0 << QStringLiteral("Text2|")
            << QStringList{QStringLiteral("Text2|***")};
}

void TestFieldEditing::changeReplacesTheRowInPlace()
{
    QFETCH(Section, section);
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openActive(editor, section, m_fields));
    auto *list = fieldList(editor.get());
    QString shown;
    ModalDriver driver;
    // Queued before the key or the double-click, since the picker is modal: the call that opens it
    // comes back only after it has closed, too late to answer it.
    driver.onNext(choose(typed, &shown));
    if (how == QLatin1String("F2")) {
        clickRow(list, row);
        QTest::keyClick(list, Qt::Key_F2);
    } else {
        doubleClickRow(list, row);
    }
    QVERIFY(driver.done());
    QVERIFY(activate(editor.get()));

    // Compares what the picker showed before anything was typed, which proves that it opened on
    // the chosen row and with all of its cells.
    QCOMPARE(shown, fixtureRows(section).at(row));
    QCOMPARE(listTexts(list), expected);
    // The column count comes from the model, three for the Main form and two for the other
    // sections, so the document's rows are joined to the same width as the expected strings.
    QCOMPARE(rowTexts(editor->document()->rows(), list->model()->columnCount()), expected);
    QCOMPARE(selectedRows(list), QList<int>{row});
    QCOMPARE(save(editor.get()), documentWith(section, expected));
}

void TestFieldEditing::changeClosedWithoutAResult_data()
{
    QTest::addColumn<QString>("closeWith");

    QTest::newRow("Выход") << QStringLiteral("exitButton");
    QTest::newRow("Escape") << QStringLiteral("Escape");
    QTest::newRow("Выбрать with the code emptied") << QStringLiteral("empty code");
    QTest::newRow("Выбрать with the values as they were") << QStringLiteral("unchanged");
}

// Nothing changes, and no step enters the history: Ctrl+Z then undoes the step before.
void TestFieldEditing::changeClosedWithoutAResult()
{
    QFETCH(QString, closeWith);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    // A known step is put into the history first. Text1 moves from row 0 to row 1 and stays
    // selected, so F2 then opens the picker for it there. Had the closed picker added a step of
    // its own, the later Ctrl+Z would take back that one and leave the rows moved.
    clickRow(list, 0);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    const QStringList moved{kMainForm.at(1), kMainForm.at(0), kMainForm.at(2)};
    QCOMPARE(listTexts(list), moved);

    ModalDriver driver;
    driver.onNext([&](QWidget *picker) {
        auto *name = picker->findChild<QLineEdit *>(QStringLiteral("nameBox"));
        auto *code = picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->lineEdit();
        // "empty code" clears the code and "unchanged" touches nothing. The two ways of leaving
        // without choosing get a new name typed first, to show that it is dropped along with the
        // picker.
        if (closeWith == QLatin1String("empty code"))
            retype(code, QString());
        else if (closeWith != QLatin1String("unchanged"))
            retype(name, QStringLiteral("Другое"));
        if (closeWith == QLatin1String("Escape"))
            QTest::keyClick(name, Qt::Key_Escape);
        else if (closeWith == QLatin1String("exitButton"))
            QTest::mouseClick(picker->findChild<QPushButton *>(closeWith), Qt::LeftButton);
        else
            QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("chooseButton")),
                              Qt::LeftButton);
        // All four ways must close the picker, including the choose button with no code. A failure
        // returns from this lambda alone, so the test function itself goes on to its own checks.
        QVERIFY(!picker->isVisible());
    });
    QTest::keyClick(list, Qt::Key_F2);
    QVERIFY(driver.done());
    QVERIFY(activate(editor.get()));
    QCOMPARE(listTexts(list), moved);
    QCOMPARE(selectedRows(list), QList<int>{1});

    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(listTexts(list), kMainForm);
    QCOMPARE(save(editor.get()), fixture());
}

// A file may hold values wider than the picker's non-scrolling boxes show: they come into the boxes
// whole, can be shortened there, and what is not touched comes back whole.
void TestFieldEditing::changeOfValuesWiderThanTheirBoxes()
{
    const QString code = QStringLiteral("Date/Time7 Date/Time8 Date/Time9 Date/Time10");
    const QString dictionary = QStringLiteral("Да, но только по понедельникам");
    // A single row given directly as its three cells, the flat form that values() makes from
    // joined rows.
    QVERIFY(writeAll(m_fields, configDocument(exampleJournal(), {code, QStringLiteral("n"), dictionary},
                                              exampleAdditional())));
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    clickRow(list, 0);

    QString shown;
    ModalDriver driver;
    driver.onNext([&](QWidget *picker) {
        shown = pickerBoxes(picker);
        QLineEdit *codeEdit = picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->lineEdit();
        // Guards the test's own premise: with a wider box or a smaller font the code would fit,
        // and the test would pass without trying what it is for.
        QVERIFY(codeEdit->fontMetrics().horizontalAdvance(code) > codeEdit->contentsRect().width());
        // End comes first because the picker opens with the code selected, and Backspace would
        // then delete all of it. This way one character goes, turning the final "Date/Time10" into
        // "Date/Time1", and the name and dictionary are not touched.
        QTest::keyClick(codeEdit, Qt::Key_End);
        QTest::keyClick(codeEdit, Qt::Key_Backspace);
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    });
    QTest::keyClick(list, Qt::Key_F2);
    QVERIFY(driver.done());
    QVERIFY(activate(editor.get()));

    QCOMPARE(shown, QStringList({code, QStringLiteral("n"), dictionary}).join(QLatin1Char('|')));
    const QStringList expected{QStringList({code.chopped(1), QStringLiteral("n"), dictionary}).join(QLatin1Char('|'))};
    QCOMPARE(listTexts(list), expected);
    QCOMPARE(save(editor.get()), configDocument(exampleJournal(), values(expected), exampleAdditional()));
}

void TestFieldEditing::moveWithKeys_data()
{
    QTest::addColumn<QList<int>>("selected"); // one row selected with the keys, several clicked with Ctrl
    QTest::addColumn<QList<int>>("moves");    // -1 Ctrl+Up, +1 Ctrl+Down
    // Each entry names the fixture row that now stands at that position: {1, 2, 0} means that the
    // first row has gone to the bottom.
    QTest::addColumn<QList<int>>("order");    // the fixture's rows, in their new order

    QTest::newRow("down one") << QList<int>{0} << QList<int>{1} << QList<int>{1, 0, 2};
    QTest::newRow("down to the bottom") << QList<int>{0} << QList<int>{1, 1} << QList<int>{1, 2, 0};
    QTest::newRow("up one") << QList<int>{2} << QList<int>{-1} << QList<int>{0, 2, 1};
    QTest::newRow("up at the top stays") << QList<int>{0} << QList<int>{-1} << QList<int>{0, 1, 2};
    QTest::newRow("down at the bottom stays") << QList<int>{2} << QList<int>{1} << QList<int>{0, 1, 2};
    // Traced from 0 1 2 with row 1 selected: down gives 0 2 1, up 0 1 2, up again 1 0 2, and down
    // 0 1 2. The selection has to follow the row, or the later keys would move another one.
    QTest::newRow("down, up and down again") << QList<int>{1} << QList<int>{1, -1, -1, 1} << QList<int>{0, 1, 2};
    QTest::newRow("two down") << QList<int>{0, 1} << QList<int>{1} << QList<int>{2, 0, 1};
    // Clicked from the bottom up, so the current row is the upper of the two; the test takes the
    // current row from the last entry of this list.
    QTest::newRow("two up") << QList<int>{2, 1} << QList<int>{-1} << QList<int>{1, 2, 0};
    // Row 0 has room to move but row 2 has not, and then neither moves. Moving just the free one
    // would change the gap between the selected rows.
    QTest::newRow("two apart, one at the bottom, stay") << QList<int>{0, 2} << QList<int>{1} << QList<int>{0, 1, 2};
    QTest::newRow("two apart, one at the top, stay") << QList<int>{2, 0} << QList<int>{-1} << QList<int>{0, 1, 2};
}

// Every selected row moves, as one step that one undo takes back.
void TestFieldEditing::moveWithKeys()
{
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, moves);
    QFETCH(QList<int>, order);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    if (selected.size() == 1) {
        selectWithKeys(list, selected.first());
    } else {
        clickRow(list, selected.first());
        for (int row : selected.mid(1))
            clickRow(list, row, 0, Qt::ControlModifier);
    }
    // A sorted copy is made because `selected` itself must keep the click order: its last entry is
    // the row that is current after the clicks.
    QList<int> sorted = selected;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(selectedRows(list), sorted);
    for (int by : moves)
        QTest::keyClick(list, by < 0 ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);

    QStringList expected;
    for (int row : order)
        expected.append(kMainForm.at(row));
    QList<int> selectedAfter;
    // indexOf() turns `order` round, from "which row is at this place" to "where is this row now".
    // For {1, 2, 0} the rows 2 and 1 now stand at 1 and 0, so the selection is {0, 1} and the
    // current row, clicked last, is 0.
    for (int row : std::as_const(sorted))
        selectedAfter.append(int(order.indexOf(row)));
    std::sort(selectedAfter.begin(), selectedAfter.end());
    const int currentAfter = int(order.indexOf(selected.last()));
    QCOMPARE(listTexts(list), expected);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), expected);
    QCOMPARE(selectedRows(list), selectedAfter);
    QCOMPARE(list->currentIndex().row(), currentAfter);
    // Limited to cases with one key press that changed something, as there exactly one undo step
    // is expected even when two rows moved. Undo has to bring back the old selection together with
    // the old order.
    if (moves.size() == 1 && expected != kMainForm) {
        QCOMPARE(editor->document()->undoStack()->count(), 1);
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(listTexts(list), kMainForm);
        QCOMPARE(selectedRows(list), sorted);
        QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(listTexts(list), expected);
    }
    // The keys go on from where the moved row now stands.
    QTest::keyClick(list, Qt::Key_Up);
    // Up from the current row leaves a single row selected. After "two down" the current row is 2,
    // so row 1 is expected; at the top there is nothing above, and qMax keeps the expected row at
    // 0.
    QCOMPARE(selectedRows(list), QList<int>{qMax(0, currentAfter - 1)});
    QCOMPARE(save(editor.get()), documentWith(Section::MainForm, expected));
}

void TestFieldEditing::moveByDragging_data()
{
    QTest::addColumn<QList<int>>("selected"); // clicked before the drag, with Ctrl after the first
    QTest::addColumn<int>("from");
    // A row let go on one further down lands after it, and on one further up it lands before it: 0
    // onto 2 gives 1 2 0, and 2 onto 0 gives 2 0 1.
    QTest::addColumn<int>("onto"); // the row let go on; -1 below the rows
    QTest::addColumn<QList<int>>("order");

    QTest::newRow("first onto the last") << QList<int>{} << 0 << 2 << QList<int>{1, 2, 0};
    QTest::newRow("last onto the first") << QList<int>{} << 2 << 0 << QList<int>{2, 0, 1};
    QTest::newRow("middle onto the first") << QList<int>{} << 1 << 0 << QList<int>{1, 0, 2};
    QTest::newRow("first below the rows") << QList<int>{} << 0 << -1 << QList<int>{1, 2, 0};
    QTest::newRow("back onto itself") << QList<int>{} << 1 << 1 << QList<int>{0, 1, 2};
    QTest::newRow("two selected, the first onto the last") << QList<int>{0, 1} << 0 << 2 << QList<int>{2, 0, 1};
    QTest::newRow("two selected, the second onto the first") << QList<int>{1, 2} << 2 << 0 << QList<int>{1, 2, 0};
    // Row 0 is both part of the drag and the place of the drop. The two rows come together there
    // in their list order, 0 before 2, whichever of them the mouse held.
    QTest::newRow("two apart, gathered at the top") << QList<int>{0, 2} << 2 << 0 << QList<int>{0, 2, 1};
    QTest::newRow("two apart, gathered below the rows") << QList<int>{2, 0} << 0 << -1 << QList<int>{1, 0, 2};
    // Pressing on a row outside the selection replaces the selection, so rows 1 and 2 stay behind
    // and row 0 alone moves.
    QTest::newRow("an unselected row takes only itself") << QList<int>{1, 2} << 0 << 2 << QList<int>{1, 2, 0};
}

void TestFieldEditing::moveByDragging()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, from);
    QFETCH(int, onto);
    QFETCH(QList<int>, order);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    for (int i = 0; i < selected.size(); ++i)
        clickRow(list, selected.at(i), 0, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    // A drop on a row aims two pixels below its centre, and a drop below the rows aims three
    // pixels above the viewport's bottom edge.
    const QPoint target = onto >= 0 ? rowCenter(list, onto) + QPoint(0, 2)
                                    : QPoint(rowCenter(list, 0).x(), list->viewport()->height() - 3);
    // Makes sure that the second kind of target really is empty space; in a shorter window it
    // could fall on a row and test something else.
    QVERIFY(onto >= 0 || list->rowAt(target.y()) < 0);
    if (onto == from) // away and back, so that it is a drag and not a click
        dragRow(list, from, rowCenter(list, 2 - from));
    // Recording starts before the drag, so the count of one message further down also shows that
    // dragging, undo and redo asked nothing.
    MessageRecorder messages(editor.get());
    dragRow(list, from, target);

    QStringList expected;
    for (int row : order)
        expected.append(kMainForm.at(row));
    // The rows dragged stay selected where they land.
    QList<int> dragged = selected.contains(from) ? selected : QList<int>{from};
    std::sort(dragged.begin(), dragged.end());
    QList<int> landed;
    QStringList codes;
    // Goes through the dragged rows in their old list order. Rows dragged together keep that
    // order, so the codes are also in the order the delete question must name them after the move.
    // For rows 0 and 1 with order {2, 0, 1}, `landed` is {1, 2} and the codes are Text1 and
    // Number2.
    for (int row : std::as_const(dragged)) {
        landed.append(int(order.indexOf(row)));
        codes.append(kMainForm.at(row).section(QLatin1Char('|'), 0, 0));
    }
    std::sort(landed.begin(), landed.end());
    QCOMPARE(listTexts(list), expected);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), expected);
    QCOMPARE(selectedRows(list), landed);
    if (expected != kMainForm) {
        QCOMPARE(editor->document()->undoStack()->count(), 1);
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(listTexts(list), kMainForm);
        // Undo selects the rows the step moved, not what was selected before the press: when row 0
        // is dragged while 1 and 2 are selected, row 0 is expected here.
        QCOMPARE(selectedRows(list), dragged);
        QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(listTexts(list), expected);
    }

    // As after a click, "Удалить" asks about the rows dragged, at their new place.
    messages.answers = {MessageAnswer::Cancel};
    // The queued Cancel keeps the rows, so the save below still holds all three of them in the new
    // order.
    QTest::mouseClick(editorButton(editor.get(), "deleteButton"), Qt::LeftButton);
    QCOMPARE(messages.requests.size(), 1);
    // The count of two is written into the expected text, so a data row may drag one row or two
    // but not more.
    QCOMPARE(messages.requests.at(0).text,
             dragged.size() == 1 ? QStringLiteral("Удалить выбранный файл: %1?").arg(codes.first())
                                 : QStringLiteral("Удалить выбранные поля: 2 (%1)?").arg(codes.join(QStringLiteral(", "))));
    QCOMPARE(save(editor.get()), documentWith(Section::MainForm, expected));
}

void TestFieldEditing::deleteKeyAsksForTheSelectedRow_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("selectWith");
    // The topmost row expected to be selected, or -1 when nothing is; the test checks it before it
    // presses Delete.
    QTest::addColumn<int>("row");
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("arrow keys, Да")
            << Section::MainForm << QStringLiteral("keys") << 1 << MessageAnswer::Ok
            << QStringList{kMainForm.at(0), kMainForm.at(2)};
    QTest::newRow("arrow keys, cancelled")
            << Section::MainForm << QStringLiteral("keys") << 2 << MessageAnswer::Cancel << kMainForm;
    QTest::newRow("mouse, Да")
            << Section::Journal << QStringLiteral("mouse") << 0 << MessageAnswer::Ok
            << QStringList{QStringLiteral("Date2|Дата & время")};
    QTest::newRow("two selected: both go")
            << Section::MainForm << QStringLiteral("two") << 0 << MessageAnswer::Ok
            << QStringList{kMainForm.at(1)};
    QTest::newRow("two selected, then a click on one: that one alone")
            << Section::MainForm << QStringLiteral("two, then one") << 2 << MessageAnswer::Ok
            << QStringList{kMainForm.at(0), kMainForm.at(1)};
    QTest::newRow("nothing selected: no question")
            << Section::MainForm << QStringLiteral("none") << -1 << MessageAnswer::Ok << kMainForm;
}

void TestFieldEditing::deleteKeyAsksForTheSelectedRow()
{
    QFETCH(Section, section);
    QFETCH(QString, selectWith);
    QFETCH(int, row);
    QFETCH(MessageAnswer, answer);
    QFETCH(QStringList, remaining);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openActive(editor, section, m_fields));
    auto *list = fieldList(editor.get());
    if (selectWith == QLatin1String("keys")) {
        selectWithKeys(list, row);
    } else if (selectWith == QLatin1String("mouse")) {
        clickRow(list, row);
    } else if (selectWith.startsWith(QLatin1String("two"))) {
        // Row 2 is clicked first and row 0 added with Ctrl, yet row 0 is expected as the first
        // selected one and Text1 is named before Date: the order is that of the list, not of the
        // clicks. In the third variant a plain click on row 2 then drops row 0 from the selection.
        clickRow(list, 2);
        clickRow(list, 0, 0, Qt::ControlModifier);
        if (selectWith == QLatin1String("two, then one"))
            clickRow(list, 2);
    } else {
        // Focus alone must not select a row, or Delete would ask about one that the user never
        // picked.
        list->setFocus(Qt::TabFocusReason);
    }
    QCOMPARE(list->firstSelectedRow(), row);

    MessageRecorder messages(editor.get());
    messages.answers = {answer};
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(messages.requests.size(), row < 0 ? 0 : 1);
    if (row >= 0) {
        const MessageRequest &question = messages.requests.at(0);
        // Compared for the exact word, since "two, then one" ends with a single row selected and
        // must get the question for one.
        QCOMPARE(question.text, selectWith == QLatin1String("two")
                         ? QStringLiteral("Удалить выбранные поля: 2 (Text1, Date)?")
                         : QStringLiteral("Удалить выбранный файл: %1?")
                                   .arg(fixtureRows(section).at(row).section(QLatin1Char('|'), 0, 0)));
        QCOMPARE(question.caption, QStringLiteral("Сообщение"));
        QCOMPARE(question.icon, MessageIcon::Question);
        QCOMPARE(question.buttons, MessageButtons::OkCancel);
        QCOMPARE(question.owner, editor.get());
    }
    QCOMPARE(listTexts(list), remaining);
    QCOMPARE(rowTexts(editor->document()->rows(), list->model()->columnCount()), remaining);
    QCOMPARE(save(editor.get()), documentWith(section, remaining));
}

void TestFieldEditing::deleteQuestionNamesTheCodes_data()
{
    QTest::addColumn<QList<int>>("selected"); // clicked in this order, the later ones with Ctrl
    QTest::addColumn<QString>("question");

    QTest::newRow("two apart") << QList<int>{1, 4} << QStringLiteral("Удалить выбранные поля: 2 (Text2, Text5)?");
    QTest::newRow("five") << QList<int>{0, 1, 2, 3, 4}
                          << QStringLiteral("Удалить выбранные поля: 5 (Text1, Text2, Text3, Text4, Text5)?");
    // At most five codes are named and the rest are counted: six selected rows give five codes and
    // "ещё 1".
    QTest::newRow("six") << QList<int>{0, 1, 2, 3, 4, 5}
                         << QStringLiteral("Удалить выбранные поля: 6 (Text1, Text2, Text3, Text4, Text5 и ещё 1)?");
    // Rows 7 down to 1 are the codes Text8 down to Text2. Put in list order, the first five are
    // Text2 to Text6, and 7 - 5 leaves two to be counted.
    QTest::newRow("seven, clicked from the bottom, in the order of the list")
            << QList<int>{7, 6, 5, 4, 3, 2, 1}
            << QStringLiteral("Удалить выбранные поля: 7 (Text2, Text3, Text4, Text5, Text6 и ещё 2)?");
    QTest::newRow("every row") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7}
                               << QStringLiteral("Удалить выбранные поля: 8 (Text1, Text2, Text3, Text4, Text5 и ещё 3)?");
}

// The list shows no selection while the question has the focus: the question names what goes.
// One step deletes them all, and one undo brings them back where they stood.
void TestFieldEditing::deleteQuestionNamesTheCodes()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, question);

    // The codes count from 1 and the rows from 0, so the selected rows {1, 4} are Text2 and Text5.
    // Eight rows go into the Journal, because the fixture's own sections are too short to reach
    // the limit on named codes.
    QStringList rows;
    for (int i = 1; i <= 8; ++i)
        rows.append(QStringLiteral("Text%1|имя %1").arg(i));
    QVERIFY(writeAll(m_fields, configDocument(values(rows), values(kMainForm), exampleAdditional())));
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::Journal, m_fields));
    auto *list = fieldList(editor.get());
    for (int i = 0; i < selected.size(); ++i)
        clickRow(list, selected.at(i), 0, i == 0 ? Qt::NoModifier : Qt::ControlModifier);

    MessageRecorder messages(editor.get());
    messages.answers = {MessageAnswer::Ok};
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(messages.requests.size(), 1);
    QCOMPARE(messages.requests.at(0).text, question);
    QStringList remaining;
    for (int i = 0; i < rows.size(); ++i) {
        if (!selected.contains(i))
            remaining.append(rows.at(i));
    }
    QCOMPARE(listTexts(list), remaining);
    QCOMPARE(editor->document()->undoStack()->count(), 1);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(listTexts(list), rows);
    QCOMPARE(rowTexts(editor->document()->rows(), 2), rows);
    // Undone back to the state of the file, the document counts as unmodified, so closing the
    // editor has no changes to ask about.
    QVERIFY(!editor->document()->isModified());
    editor->close();
}

void TestFieldEditing::pickerFromTheListGivesTheFocusBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("closeWith");

    // Three ways to open the picker and two ways to close it make six data rows.
    for (const char *how : {"F2", "Enter", "double-click"}) {
        QTest::addRow("%s, Выбрать", how) << QString::fromLatin1(how) << QStringLiteral("chooseButton");
        QTest::addRow("%s, Выход", how) << QString::fromLatin1(how) << QStringLiteral("exitButton");
    }
}

// The list shows its selection only while it has the focus: after a change in the picker the
// row changed is seen selected, and the keys go on in the list.
void TestFieldEditing::pickerFromTheListGivesTheFocusBack()
{
    QFETCH(QString, how);
    QFETCH(QString, closeWith);

    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    bool picked = false;
    ModalDriver driver;
    driver.onNext([&](QWidget *picker) {
        // Recorded here and checked after the picker has closed, so that the button is still
        // clicked and the picker closed even if some other window turned up.
        picked = qobject_cast<FieldPicker *>(picker) != nullptr;
        // The button is clicked with the focus on it, as a person does with the mouse.
        auto *button = picker->findChild<QPushButton *>(closeWith);
        button->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    if (how == QLatin1String("double-click")) {
        doubleClickRow(list, 1);
    } else {
        selectWithKeys(list, 1);
        // The focus leaves the list and comes back before the key, so row 1 must stay the selected
        // row through a loss of focus for the picker to open on it.
        editorButton(editor.get(), "saveButton")->setFocus(Qt::TabFocusReason);
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, how == QLatin1String("F2") ? Qt::Key_F2 : Qt::Key_Return);
    }
    QVERIFY(driver.done());
    QVERIFY(picked);
    QVERIFY(activate(editor.get()));
    // focusWidget() tells which child the window would give the focus to, even while it is
    // inactive, whereas hasFocus() also needs the window to be active. Hence both checks, and the
    // activation before them.
    QCOMPARE(editor->focusWidget(), list);
    QVERIFY(list->hasFocus());
    QCOMPARE(selectedRows(list), QList<int>{1});
    // Going from row 1 to row 2 shows that the current row was kept too; had it been lost, Down
    // would start from somewhere else.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(selectedRows(list), QList<int>{2});
    editor->close();
}

// "Изменить" opens with its code selected: what is typed takes its place.
void TestFieldEditing::typingInTheChangePickerReplacesTheCode()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    selectWithKeys(list, 1);
    ModalDriver driver;
    driver.onNext([&](QWidget *picker) {
        // The keys are sent to whatever has the focus in the picker, so the window has to be
        // active before that widget is asked for.
        QVERIFY(QTest::qWaitForWindowActive(picker));
        QWidget *typedInto = picker->focusWidget();
        // An editable combo box holds the focus itself and passes the keys on to its line edit, so
        // the box is expected here and not its edit.
        QCOMPARE(typedInto, picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox")));
        // Nothing is selected or deleted beforehand, unlike in retype(). If the code were not
        // already selected, the new text would be mixed into "Number2" instead of replacing it.
        typeText(typedInto, QStringLiteral("Text2"));
        QTest::keyClick(typedInto, Qt::Key_Return);
    });
    QTest::keyClick(list, Qt::Key_F2);
    QVERIFY(driver.done());
    QVERIFY(activate(editor.get()));
    const QStringList expected{kMainForm.at(0), QStringLiteral("Text2|два|Нет"), kMainForm.at(2)};
    QCOMPARE(listTexts(list), expected);
    QCOMPARE(save(editor.get()), documentWith(Section::MainForm, expected));
}

void TestFieldEditing::insertKeyAddsBelowTheSelectedRow()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    selectWithKeys(list, 0);
    QString shown;
    ModalDriver driver;
    driver.onNext(choose(QStringLiteral("Text3|Имя|Нет"), &shown));
    QTest::keyClick(list, Qt::Key_Insert);
    QVERIFY(driver.done());
    QVERIFY(activate(editor.get()));

    QCOMPARE(shown, QStringLiteral("||")); // a picker for adding starts empty
    const QStringList expected{kMainForm.at(0), QStringLiteral("Text3|Имя|Нет"), kMainForm.at(1), kMainForm.at(2)};
    QCOMPARE(listTexts(list), expected);
    // The new row stands at 1, but the selection stays on the row it was added below.
    QCOMPARE(selectedRows(list), QList<int>{0});
    QCOMPARE(save(editor.get()), documentWith(Section::MainForm, expected));
}

void TestFieldEditing::keysWorkWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("selected"); // the row clicked first; -1 for none
    QTest::addColumn<QString>("focus"); // the button the focus then moves to; empty: where opening put it
    QTest::addColumn<QStringList>("after");

    const QString added = QStringLiteral("Text3|Имя|Нет");
    const QString k0 = kMainForm.at(0), k1 = kMainForm.at(1), k2 = kMainForm.at(2);
    // With no row selected there is nothing to add below, so the new field goes to the end.
    QTest::newRow("Insert right after opening") << QStringLiteral("Ins") << -1 << QString()
                                                << QStringList{k0, k1, k2, added};
    QTest::newRow("Insert on Запомнить, below the selected row")
            << QStringLiteral("Ins") << 0 << QStringLiteral("saveButton") << QStringList{k0, added, k1, k2};
    QTest::newRow("Delete on Запомнить") << QStringLiteral("Del") << 1 << QStringLiteral("saveButton")
                                         << QStringList{k0, k2};
    QTest::newRow("F2 on Добавить") << QStringLiteral("F2") << 2 << QStringLiteral("addButton")
                                    << QStringList{k0, k1, added};
    QTest::newRow("Ctrl+Down on Выход") << QStringLiteral("Ctrl+Down") << 0 << QStringLiteral("exitButton")
                                        << QStringList{k1, k0, k2};
    QTest::newRow("Ctrl+Up on Удалить") << QStringLiteral("Ctrl+Up") << 2 << QStringLiteral("deleteButton")
                                        << QStringList{k0, k2, k1};
    // Insert is left out of this loop because it works without a selection; these four need a row
    // and must leave the list as it was.
    for (const char *key : {"Del", "F2", "Ctrl+Down", "Ctrl+Up"}) {
        QTest::addRow("%s with none selected", key)
                << QString::fromLatin1(key) << -1 << QStringLiteral("saveButton") << kMainForm;
    }
}

// The editor's keys are the window's: a click on a row and then on a button leaves the focus on
// the button, and the keys still act on the row.
void TestFieldEditing::keysWorkWhereverTheFocusIs()
{
    QFETCH(QString, key);
    QFETCH(int, selected);
    QFETCH(QString, focus);
    QFETCH(QStringList, after);

    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    // Opening puts the focus on the exit button. The data row with an empty `focus` relies on this
    // and sends its key from there.
    QCOMPARE(editor->focusWidget(), editorButton(editor.get(), "exitButton"));
    if (selected >= 0)
        clickRow(list, selected);
    if (!focus.isEmpty())
        editorButton(editor.get(), focus.toLatin1().constData())->setFocus(Qt::TabFocusReason);
    QWidget *focused = editor->focusWidget();
    // The key must start from a button, not from the list, or the test would pass on keys that the
    // list handles by itself.
    QVERIFY(qobject_cast<QPushButton *>(focused));

    // Insert opens the picker in any case, F2 only when there is a row to change.
    const bool picks = key == QLatin1String("Ins") || (key == QLatin1String("F2") && selected >= 0);
    QString shown;
    bool pickerOpened = false;
    ModalDriver driver;
    // Where no picker is expected, the queued action only notes that one came up. In the other
    // branch the flag is not set by anything, so the check after the key holds for both.
    if (picks)
        driver.onNext(choose(QStringLiteral("Text3|Имя|Нет"), &shown));
    else
        driver.onNext([&pickerOpened](QWidget *) { pickerOpened = true; });
    MessageRecorder messages(editor.get());
    messages.answers = {MessageAnswer::Ok};
    QTest::keySequence(focused, QKeySequence(key));
    if (picks) {
        QVERIFY(driver.done());
        QVERIFY(activate(editor.get()));
    }
    QVERIFY(!pickerOpened);
    QCOMPARE(messages.requests.size(), key == QLatin1String("Del") && selected >= 0 ? 1 : 0);
    QCOMPARE(listTexts(list), after);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), after);
    QCOMPARE(save(editor.get()), documentWith(Section::MainForm, after));
}

// Each step begins by clicking or dragging a fixed row, so it does not depend on what the step
// before left selected. The steps can be chained as long as the list has three rows, since
// "change" and "move by dragging" use row 2.
bool TestFieldEditing::performStep(SectionEditor *editor, const QString &step)
{
    auto *list = fieldList(editor);
    if (step == QLatin1String("add")) {
        clickRow(list, 1);
        // The dictionary is not given, so the new row shows "***" there. Going through the picker
        // loses the activation, which is why the step counts as done only once the editor has it
        // back.
        return addThroughPicker(editor, QStringLiteral("Text3"), QStringLiteral("Имя")) && activate(editor);
    }
    if (step == QLatin1String("delete")) {
        clickRow(list, 1);
        // No answer is queued, so the step relies on the recorder's default letting the deletion
        // go ahead; the expected rows for "delete" are without Number2.
        MessageRecorder messages(editor);
        QTest::mouseClick(editorButton(editor, "deleteButton"), Qt::LeftButton);
        return messages.requests.size() == 1;
    }
    if (step == QLatin1String("change")) {
        QString shown;
        ModalDriver driver;
        driver.onNext(choose(QStringLiteral("Text8|восемь|Да"), &shown));
        doubleClickRow(list, 2);
        return driver.done() && activate(editor);
    }
    if (step == QLatin1String("move with keys")) {
        clickRow(list, 0);
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        return true;
    }
    if (step == QLatin1String("move by dragging")) {
        dragRow(list, 0, rowCenter(list, 2));
        return true;
    }
    // A mistyped step name gives a warning and false, which fails the caller's QVERIFY instead of
    // passing as a step that did nothing.
    qWarning("no step %s", qPrintable(step));
    return false;
}

void TestFieldEditing::undoAndRedoEachStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("redoWith"); // empty: the step stays undone
    QTest::addColumn<QString>("named");    // the step's name in the history

    const QString t = QStringLiteral("Text3|Имя|***");
    const QList<std::tuple<const char *, QStringList, const char *>> steps{
        {"add", {kMainForm.at(0), kMainForm.at(1), t, kMainForm.at(2)}, "добавление поля Text3"},
        {"delete", {kMainForm.at(0), kMainForm.at(2)}, "удаление поля Number2"},
        {"change", {kMainForm.at(0), kMainForm.at(1), QStringLiteral("Text8|восемь|Да")}, "изменение поля Date"},
        {"move with keys", {kMainForm.at(1), kMainForm.at(0), kMainForm.at(2)}, "перемещение поля Text1"},
        {"move by dragging", {kMainForm.at(1), kMainForm.at(2), kMainForm.at(0)}, "перемещение поля Text1"},
    };
    // Five steps, each left undone or redone with one of the two shortcuts, make fifteen data
    // rows.
    for (const auto &[step, after, named] : steps) {
        for (const char *redo : {"", "Ctrl+Y", "Ctrl+Shift+Z"}) {
            // The step name is plain ASCII, but the name in the history is Russian text in a char
            // literal and has to be read as UTF-8.
            QTest::addRow("%s, %s", step, *redo ? redo : "undone")
                    << QString::fromLatin1(step) << after << QString::fromLatin1(redo) << QString::fromUtf8(named);
        }
    }
}

void TestFieldEditing::undoAndRedoEachStep()
{
    QFETCH(QString, step);
    QFETCH(QStringList, after);
    QFETCH(QString, redoWith);
    QFETCH(QString, named);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    QVERIFY(performStep(editor.get(), step));
    QCOMPARE(listTexts(list), after);
    // One action of the user must be one entry, or a single Ctrl+Z would take back a part of it.
    QCOMPARE(editor->document()->undoStack()->count(), 1);
    QCOMPARE(editor->document()->undoStack()->undoText(), named);

    // Wherever the focus is in the window: the list, or the button that was pressed.
    QTest::keySequence(editor->focusWidget(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(listTexts(list), kMainForm);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), kMainForm);
    // Undo has to clear the modified mark as well as bring back the rows; otherwise closing would
    // ask about changes that are no longer there.
    QVERIFY(!editor->document()->isModified());
    if (redoWith.isEmpty()) {
        QCOMPARE(save(editor.get()), fixture());
        return;
    }
    QTest::keySequence(editor->focusWidget(), QKeySequence(redoWith));
    QCOMPARE(listTexts(list), after);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), after);
    QCOMPARE(save(editor.get()), documentWith(Section::MainForm, after));
}

void TestFieldEditing::historyOfSeveralSteps()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::MainForm, m_fields));
    auto *list = fieldList(editor.get());
    // Entry 0 is the list as opened and entry i the list after step i, six in all, so undo and
    // redo can be checked against the same snapshots from both ends.
    QList<QStringList> states{listTexts(list)};
    // The codes go from Text1 Number2 Date to Text1 Number2 Text3 Date, then Text8 in place of
    // Text3, then Number2 Text1 Text8 Date, then Number2 Text8 Date, and at last Text8 Date
    // Number2.
    for (const char *step : {"add", "change", "move with keys", "delete", "move by dragging"}) {
        QVERIFY(performStep(editor.get(), QLatin1String(step)));
        states.append(listTexts(list));
        // Each step must change the list: two equal neighbouring states would hide an undo that
        // did nothing.
        QVERIFY2(states.last() != states.at(states.size() - 2), step);
    }

    const auto undo = [&] { QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [&] { QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier); };
    // Starts at the state before the last step, index 4, and walks back to the list as opened.
    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        undo();
        QCOMPARE(listTexts(list), states.at(i));
        QCOMPARE(rowTexts(editor->document()->rows(), 3), states.at(i));
    }
    undo(); // nothing left to undo
    QCOMPARE(listTexts(list), states.first());
    for (qsizetype i = 1; i < states.size(); ++i) {
        redo();
        QCOMPARE(rowTexts(editor->document()->rows(), 3), states.at(i));
    }
    redo(); // nothing left to redo
    QCOMPARE(listTexts(list), states.last());

    // A new step after undoing drops what could have been redone.
    undo();
    // Two undos take back the drag and the deletion, leaving Number2 Text1 Text8 Date. The new
    // move gives Text1 Number2 Text8 Date, and the redo after it must leave that alone and not
    // bring back the deletion.
    undo();
    QVERIFY(performStep(editor.get(), QStringLiteral("move with keys")));
    const QStringList branched = listTexts(list);
    redo();
    QCOMPARE(listTexts(list), branched);
    QCOMPARE(save(editor.get()), documentWith(Section::MainForm, branched));
}

void TestFieldEditing::historySurvivesAFailedSave()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::Journal, m_fields));
    auto *list = fieldList(editor.get());
    clickRow(list, 1);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    const QStringList moved{fixtureRows(Section::Journal).at(1), fixtureRows(Section::Journal).at(0)};
    QCOMPARE(listTexts(list), moved);

    // The hook returns true for the write step alone, which makes the save fail there and show its
    // message. The editor stays open with its moved rows.
    editor->setSaveOptions(SaveOptions{[](SaveStep step) { return step == SaveStep::Write; }});
    QCOMPARE(save(editor.get()), QByteArray("<message: Couldn't create the file!>"));
    // Empty options remove the hook, so that the save at the end of the test can succeed.
    editor->setSaveOptions({});
    QCOMPARE(listTexts(list), moved);

    // The step made before the failed save can still be undone, and the file saved afterwards
    // equals the fixture.
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(listTexts(list), fixtureRows(Section::Journal));
    QCOMPARE(save(editor.get()), fixture());
}

void TestFieldEditing::historyEndsWithTheEditor()
{
    // Closed with its changes dropped ("Нет"), the editor takes its rows and history with it: the
    // next one reads the file again and has nothing to undo.
    {
        // The inner block destroys this editor before the next one is opened, so nothing can reach
        // the second through an object that is still alive.
        std::unique_ptr<SectionEditor> editor;
        QVERIFY(openActive(editor, Section::Journal, m_fields));
        auto *list = fieldList(editor.get());
        clickRow(list, 0);
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        MessageRecorder messages(editor.get());
        messages.answers = {MessageAnswer::No};
        // Escape is sent to the list but closes the whole editor. As there are changes, one
        // question appears, and the queued No drops them.
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(readAll(m_fields), fixture());
    }
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openActive(editor, Section::Journal, m_fields));
    auto *list = fieldList(editor.get());
    // The focus goes to the list without a click, so no row is selected and the two shortcuts meet
    // an untouched editor.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(listTexts(list), fixtureRows(Section::Journal));
    QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(listTexts(list), fixtureRows(Section::Journal));
    editor->close();
}

// Supplies main() with an application object, which the widgets need. The .moc file has to be
// included after the class because the class has Q_OBJECT and is defined in this source file, not
// in a header.
QTEST_MAIN(TestFieldEditing)
#include "tst_fieldediting.moc"
