// The editor never discards work without asking: closing with changes, Enter in the list,
// "Удалить" on any selection, a save that would replace another file or a file changed on disk,
// and the words of a malformed file's message. The questions are real message boxes answered
// with keys and clicks; each case ends with the bytes on disk.

#include "editordriver.h"
#include "../testutil.h"

#include "configurationlock.h"
#include "configurationsave.h"
#include "fieldcommands.h"
#include "fieldpicker.h"
#include "mainwindow.h"
#include "reportview.h"
#include "sectiondocument.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

Q_DECLARE_METATYPE(orvanta::Section)

namespace {

// Each entry is code|name, in row order from top to bottom. Tests use the rows by position, so
// reordering them changes what the expected questions and bytes mean. The second name holds an
// ampersand, which XML has to write escaped, so the byte comparisons cover that as well.
const QStringList kJournal{QStringLiteral("Text1|Фамилия"), QStringLiteral("Date2|Дата & время"),
                           QStringLiteral("Number4|Сумма")};

// Builds the whole file around the given Journal rows, with the other two sections fixed.
// Comparing a saved file with these bytes therefore also shows that saving the Journal left the
// other sections as they were.
QByteArray journalFile(const QStringList &rows)
{
    return configDocument(values(rows), exampleMainForm(), exampleAdditional());
}

// A message box as it was shown, before it was answered.
struct ShownBox
{
    // For a modal window that is no message box, answerWith() puts its class name here and leaves
    // the other fields empty.
    QString text;
    QString informativeText;
    QString title;
    // Sorted by text, so expected lists are written in sorted order: Да, Нет, Отмена.
    QStringList buttons;
    // Empty when the box has no default button, so a comparison fails instead of reading through a
    // null pointer; escapeButton works the same way.
    QString defaultButton;
    QString escapeButton;
    // The box's parent, kept only to be compared with the editor; it is not owned here.
    QWidget *owner = nullptr;
};

// Answers the next message box: "Enter", "Escape", or a click on the button with that text.
ModalDriver::Action answerWith(const QString &how, QList<ShownBox> *shown)
{
    // The text is captured by value but the list by pointer, so the list must outlive the driver
    // that runs this action. Callers declare the list first for that reason.
    return [how, shown](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A different kind of modal window is recorded under its class name and not answered, so
        // the text comparison in the test fails with a message that tells what came up.
        if (!box) {
            ShownBox other;
            other.text = QStringLiteral("<not a message box: %1>").arg(QString::fromLatin1(modal->metaObject()->className()));
            shown->append(other);
            return;
        }
        // Everything is noted before the answer is given, because the answer closes the box. The
        // initialiser follows the field order of ShownBox; the three empty braces are the buttons,
        // default and escape texts filled in below.
        ShownBox seen{readText(box->text()), readText(box->informativeText()), box->windowTitle(), {}, {}, {}, box->parentWidget()};
        for (QAbstractButton *button : box->buttons())
            seen.buttons.append(button->text());
        // Frees the expected lists from the order in which the box keeps its buttons.
        seen.buttons.sort();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        shown->append(seen);
        if (how == QLatin1String("Enter")) {
            // The key goes to the widget with the focus, as a real key press would, and to the box
            // itself if nothing in it has the focus. Which button that presses is up to the box,
            // so an Enter or Escape row tests its default and escape buttons.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        } else if (how == QLatin1String("Escape")) {
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        } else {
            for (QAbstractButton *button : box->buttons()) {
                // The whole label has to match. A text that no button carries clicks nothing.
                if (button->text() == how)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    };
}

// Finds the list by its object name; null if the editor has no such child.
ReportView *fieldList(QWidget *editor)
{
    return editor->findChild<ReportView *>(QStringLiteral("fieldList"));
}

// The name is the button's object name, not its label, so it does not depend on the language of
// the interface.
QPushButton *editorButton(QWidget *editor, const char *name)
{
    return editor->findChild<QPushButton *>(QLatin1String(name));
}

// The change every close question here is about: the top row moved down one.
void moveTopRowDown(ReportView *list)
{
    // The click makes row 0 the current and selected one, which is the row Ctrl+Down then moves.
    // The list must hold at least two rows for this to be a change.
    clickRow(list, 0);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
}

// What moveTopRowDown() makes of kJournal: Text1, Date2, Number4 becomes Date2, Text1, Number4.
QStringList movedJournal()
{
    return {kJournal.at(1), kJournal.at(0), kJournal.at(2)};
}

// Closes the editor the named way: "Выход", "Escape", "Enter on Выход", "close box", "Alt+F4".
void closeThe(SectionEditor *editor, const QString &how)
{
    QPushButton *exit = editorButton(editor, "exitButton");
    if (how == QStringLiteral("Выход")) {
        QTest::mouseClick(exit, Qt::LeftButton);
    } else if (how == QLatin1String("Escape")) {
        // Sent to the list and not to the editor, so the row also shows that the list lets Escape
        // through to its window.
        QTest::keyClick(fieldList(editor), Qt::Key_Escape);
    } else if (how == QStringLiteral("Enter on Выход")) {
        // The button needs the focus first, since Enter in the list means something else: it opens
        // the picker to change a field.
        exit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(exit, Qt::Key_Return);
    } else if (how == QLatin1String("close box")) {
        editor->close();
    } else if (how == QLatin1String("Alt+F4")) {
        QTest::keyClick(fieldList(editor), Qt::Key_F4, Qt::AltModifier);
    } else {
        // QFAIL records the failure and leaves only this helper; the calling test goes on to its
        // own checks.
        QFAIL(qPrintable(QStringLiteral("no way to close: ") + how));
    }
}

// On Windows the system itself turns Alt+F4 into the close box.
const QStringList kWaysToClose{QStringLiteral("Выход"), QStringLiteral("Escape"), QStringLiteral("Enter on Выход"),
                               QStringLiteral("close box")
#ifndef Q_OS_WIN
                               , QStringLiteral("Alt+F4")
#endif
};

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts with a new folder
// and a new Config.xml. A typical case opens an editor on that file, changes it by keys or clicks,
// registers with a ModalDriver how the next modal window is to be answered, and only then triggers
// it, because the triggering call returns after the window has been dealt with. The last checks
// compare the bytes on disk.
class TestUnsavedWork : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closingWithChangesAsks_data();
    void closingWithChangesAsks();
    void closingWithoutChangesAsksNothing_data();
    void closingWithoutChangesAsksNothing();

    void enterInTheListChangesTheField();
    void enterOnAButtonPressesIt();

    void deleteTakesTheSelection_data();
    void deleteTakesTheSelection();

    void replacingAnotherFileAsks_data();
    void replacingAnotherFileAsks();
    void fileChangedOnDiskAsks_data();
    void fileChangedOnDiskAsks();
    void sourceGoneAfterOpeningAsks_data();
    void sourceGoneAfterOpeningAsks();
    void heldLockWaitsWithTheWindowAlive();

    void malformedFileIsToldInWords_data();
    void malformedFileIsToldInWords();
    void lostFieldsAreNamed_data();
    void lostFieldsAreNamed();

    void modelKeepsTheRulesOfItsViews();
    void modelMovesRowsBetweenTheTwoPlaces_data();
    void modelMovesRowsBetweenTheTwoPlaces();
    void stepsOfSeveralRowsGoByRuns_data();
    void stepsOfSeveralRowsGoByRuns();

private:
    // Held by pointer so that init() can make a new folder for each row and cleanup() can remove
    // it before the next.
    std::unique_ptr<CurrentTemporaryDir> m_dir;
    QString m_config; // Config.xml in the current folder: the file the editors read
};

// If a check here fails, Qt Test does not run the test function, so the tests can rely on m_config
// holding journalFile(kJournal).
void TestUnsavedWork::init()
{
    m_dir = std::make_unique<CurrentTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_config = m_dir->filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(m_config, journalFile(kJournal)));
}

// Runs after the test function has returned and its local editors and windows are destroyed. A
// window still visible now would be met by the next test's modal driver, so it counts as a failure
// here.
void TestUnsavedWork::cleanup()
{
    m_dir.reset();
    QVERIFY(visibleTopLevels().isEmpty());
}

// Crosses each way to close with four answers: four ways make 16 rows on Windows, five make 20
// elsewhere. The closed and bytes columns describe the state right after the answer, before the
// kept editor is saved in the second half of the test.
void TestUnsavedWork::closingWithChangesAsks_data()
{
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<QString>("answer"); // how the question is answered
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("bytes");

    for (const QString &way : kWaysToClose) {
        // The button is not named in this row: Enter has to land on "Да" by itself, which makes
        // saving the default.
        QTest::addRow("%s, Да with Enter", qPrintable(way)) << way << QStringLiteral("Enter") << true
                                                           << journalFile(movedJournal());
        QTest::addRow("%s, Нет", qPrintable(way)) << way << QStringLiteral("Нет") << true << journalFile(kJournal);
        QTest::addRow("%s, Отмена", qPrintable(way)) << way << QStringLiteral("Отмена") << false
                                                    << journalFile(kJournal);
        QTest::addRow("%s, Escape means Отмена", qPrintable(way)) << way << QStringLiteral("Escape") << false
                                                                 << journalFile(kJournal);
    }
}

void TestUnsavedWork::closingWithChangesAsks()
{
    QFETCH(QString, closeWith);
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(QByteArray, bytes);

    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_config));
    moveTopRowDown(fieldList(editor.get()));
    // Guards the rest of the test: without a recorded change the close would ask nothing and the
    // driver's action would never run.
    QVERIFY(editor->document()->isModified());

    QList<ShownBox> shown;
    {
        ModalDriver driver;
        // Registered before the close, which does not come back until the question has been
        // answered.
        driver.onNext(answerWith(answer, &shown));
        closeThe(editor.get(), closeWith);
        QVERIFY(driver.done());
    }
    // One question and no more, whichever way the editor was closed; a key handled by both the
    // list and its window would show up as a second one.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QStringLiteral("Сохранить изменения?"));
    QCOMPARE(shown.at(0).title, QStringLiteral("orvanta"));
    QCOMPARE(shown.at(0).owner, editor.get());
    QCOMPARE(shown.at(0).buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
    QCOMPARE(shown.at(0).defaultButton, QStringLiteral("Да"));
    QCOMPARE(shown.at(0).escapeButton, QStringLiteral("Отмена"));

    QCOMPARE(editor->isVisible(), !closed);
    // Only the Enter row saves. "Нет" also closes the editor, but saved() has to stay false, so
    // that the caller can tell the two apart.
    QCOMPARE(editor->saved(), answer == QLatin1String("Enter"));
    QCOMPARE(readAll(m_config), bytes);
    if (!closed) {
        // Kept, the changes are still there to be saved.
        QCOMPARE(listTexts(fieldList(editor.get())), movedJournal());
        // No driver is set for this click: the file is still as it was read, so the save has to go
        // through without a question and close the editor.
        QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QCOMPARE(readAll(m_config), journalFile(movedJournal()));
    }
}

// Four ways of ending up with nothing to save, each crossed with every way to close: 16 rows on
// Windows, 20 elsewhere. The texts in the first column also select the branch in the test, so both
// have to be changed together.
void TestUnsavedWork::closingWithoutChangesAsksNothing_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("closeWith");

    for (const char *before : {"nothing done", "step undone", "picker closed without a choice", "delete cancelled"}) {
        for (const QString &way : kWaysToClose)
            QTest::addRow("%s, %s", before, qPrintable(way)) << QString::fromLatin1(before) << way;
    }
}

void TestUnsavedWork::closingWithoutChangesAsksNothing()
{
    QFETCH(QString, before);
    QFETCH(QString, closeWith);

    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_config));
    auto *list = fieldList(editor.get());
    MessageRecorder messages(editor.get());
    // "nothing done" has no branch of its own and goes straight to the check that the document is
    // unmodified.
    if (before == QLatin1String("step undone")) {
        moveTopRowDown(list);
        QVERIFY(editor->document()->isModified());
        // The undo has to bring the history back to its clean state, not just the rows back to
        // their places, or the close below would ask.
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    } else if (before == QLatin1String("picker closed without a choice")) {
        ModalDriver driver;
        driver.onNext([](QWidget *picker) {
            // A code is typed but the picker is left through its exit button, so the text must not
            // turn into a field.
            typeText(picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->lineEdit(), QStringLiteral("Text3"));
            QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
        });
        QTest::mouseClick(editorButton(editor.get(), "addButton"), Qt::LeftButton);
        QVERIFY(driver.done());
    } else if (before == QLatin1String("delete cancelled")) {
        clickRow(list, 1);
        messages.answers = {MessageAnswer::Cancel};
        QTest::mouseClick(editorButton(editor.get(), "deleteButton"), Qt::LeftButton);
        // The cancelled question must have been asked, or this row would pass without having tried
        // a deletion. The record is then cleared so that the check after the close sees only what
        // the close itself asks.
        QCOMPARE(messages.requests.size(), 1);
        messages.requests.clear();
    }
    QVERIFY(!editor->document()->isModified());

    closeThe(editor.get(), closeWith);
    QVERIFY(messages.requests.isEmpty());
    QVERIFY(!editor->isVisible());
    // An editor closed without changes counts as not saved, even though it closed without a
    // question.
    QVERIFY(!editor->saved());
    QCOMPARE(readAll(m_config), journalFile(kJournal));
}

// In a dialog Enter usually presses the default button. Here it has to open the picker on the
// current row instead and leave the editor open.
void TestUnsavedWork::enterInTheListChangesTheField()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_config));
    auto *list = fieldList(editor.get());
    list->setFocus(Qt::TabFocusReason);
    // From the top row this goes 0, 1, 2 and back to 1, so the current row is Date2. Ending on a
    // middle row tells the current row apart from both the first and the last.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Up);

    QString caption;
    QString shownCode;
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        caption = modal->windowTitle();
        QLineEdit *code = modal->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->lineEdit();
        shownCode = code->text();
        // The box already holds the old code; without selecting it the typed text would be joined
        // to Date2 instead of replacing it.
        code->selectAll();
        typeText(code, QStringLiteral("Text9"));
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    });
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(driver.done());

    QCOMPARE(caption, QStringLiteral("Изменить"));
    QCOMPARE(shownCode, QStringLiteral("Date2"));
    // Shows that the same Enter did not go on to a button of the editor after the picker closed.
    QVERIFY(editor->isVisible());
    // Only the code changes; the name the field had is kept, ampersand included.
    const QStringList changed{kJournal.at(0), QStringLiteral("Text9|Дата & время"), kJournal.at(2)};
    QCOMPARE(listTexts(list), changed);
    QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
    QVERIFY(editor->saved());
    QCOMPARE(readAll(m_config), journalFile(changed));
}

// Enter on "Добавить" adds, with the picker captioned for adding; the editor stays open.
void TestUnsavedWork::enterOnAButtonPressesIt()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_config));
    QPushButton *add = editorButton(editor.get(), "addButton");
    // With the focus on the button, the Enter below has to press it and not change the current
    // row's field, as it does in the list.
    add->setFocus(Qt::TabFocusReason);
    QString caption;
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        caption = modal->windowTitle();
        typeText(modal->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->lineEdit(), QStringLiteral("Text5"));
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    });
    QTest::keyClick(add, Qt::Key_Return);
    QVERIFY(driver.done());
    QCOMPARE(caption, QStringLiteral("Добавить"));
    QVERIFY(editor->isVisible());
    QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
    // The new field goes behind the last row. No name was typed for it, and it is saved with ***
    // as its name.
    QCOMPARE(readAll(m_config), journalFile(kJournal + QStringList{QStringLiteral("Text5|***")}));
}

// The select column is a small script: key sequences separated by spaces, or a text starting with
// "click" that the test handles separately. Questions about several fields give the count and then
// the codes in row order.
void TestUnsavedWork::deleteTakesTheSelection_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("remaining");

    const QString one = QStringLiteral("Удалить выбранный файл: %1?");
    QTest::newRow("Home on the current top row") << QStringLiteral("Home") << one.arg(QStringLiteral("Text1"))
                                                 << QStringList{kJournal.at(1), kJournal.at(2)};
    QTest::newRow("End") << QStringLiteral("End") << one.arg(QStringLiteral("Number4"))
                         << QStringList{kJournal.at(0), kJournal.at(1)};
    // Down on the last row must not move past it or drop the selection, so the question still
    // names Number4.
    QTest::newRow("Down on the last row") << QStringLiteral("End Down") << one.arg(QStringLiteral("Number4"))
                                          << QStringList{kJournal.at(0), kJournal.at(1)};
    QTest::newRow("Down, Down, Up") << QStringLiteral("Down Down Up") << one.arg(QStringLiteral("Date2"))
                                    << QStringList{kJournal.at(0), kJournal.at(2)};
    // Home puts the current row at 0 and Shift+Down extends the selection to row 1, which leaves
    // only Number4.
    QTest::newRow("Shift+Down") << QStringLiteral("Home Shift+Down") << QStringLiteral("Удалить выбранные поля: 2 (Text1, Date2)?")
                                << QStringList{kJournal.at(2)};
    QTest::newRow("Ctrl+click") << QStringLiteral("click 0, Ctrl+click 2") << QStringLiteral("Удалить выбранные поля: 2 (Text1, Number4)?")
                                << QStringList{kJournal.at(1)};
    // Nothing remains, so this row also covers saving and reading back an empty section.
    QTest::newRow("Shift+click, all") << QStringLiteral("click 0, Shift+click 2")
                                      << QStringLiteral("Удалить выбранные поля: 3 (Text1, Date2, Number4)?") << QStringList{};
}

// "Удалить" and the Delete key alike; what goes, goes as one step of the history.
void TestUnsavedWork::deleteTakesTheSelection()
{
    QFETCH(QString, select);
    QFETCH(QString, question);
    QFETCH(QStringList, remaining);

    // The first pass uses the button, the second the Delete key, with the same expectations for
    // both.
    for (const bool withKey : {false, true}) {
        // Needed on the second pass, because the first one ended by saving the shortened list to
        // the same file.
        QVERIFY(writeAll(m_config, journalFile(kJournal)));
        std::unique_ptr<SectionEditor> editor;
        QVERIFY(openEditor(editor, Section::Journal, m_config));
        auto *list = fieldList(editor.get());
        if (select.startsWith(QLatin1String("click"))) {
            clickRow(list, 0);
            // Both click scripts click row 0 and then row 2; only the modifier differs. Ctrl adds
            // row 2 alone, so Date2 remains, while Shift takes the range from 0 to 2, so nothing
            // does.
            const bool shift = select.contains(QLatin1String("Shift"));
            clickRow(list, 2, 0, shift ? Qt::ShiftModifier : Qt::ControlModifier);
        } else {
            list->setFocus(Qt::TabFocusReason);
            // "Home Shift+Down", for example, is split into two sequences, sent one after the
            // other.
            for (const QString &key : select.split(QLatin1Char(' '))) {
                const QKeySequence sequence(key);
                QTest::keySequence(list, sequence);
            }
        }
        MessageRecorder messages(editor.get());
        if (withKey)
            QTest::keyClick(list, Qt::Key_Delete);
        else
            QTest::mouseClick(editorButton(editor.get(), "deleteButton"), Qt::LeftButton);
        // Several selected rows still make a single question, not one for each row.
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.at(0).text, question);
        QCOMPARE(messages.requests.at(0).caption, QStringLiteral("Сообщение"));
        QCOMPARE(messages.requests.at(0).buttons, MessageButtons::OkCancel);
        QCOMPARE(listTexts(list), remaining);

        // One undo brings every row back, one redo takes them again.
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        // A single undo is enough for any number of rows, and it leaves the document unmodified
        // because the deletion was the only step.
        QCOMPARE(listTexts(list), kJournal);
        QVERIFY(!editor->document()->isModified());
        QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(listTexts(list), remaining);
        QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
        QVERIFY(editor->saved());
        QCOMPARE(readAll(m_config), journalFile(remaining));
    }
}

// Three cases that would replace a file not read, with three answers each, and two that save over
// the file read: 11 rows. The test looks for "another", "chosen", "missing" and "Config.xml" in
// the first column, so rewording a row can change what it does.
void TestUnsavedWork::replacingAnotherFileAsks_data()
{
    QTest::addColumn<QString>("read");   // what the path box names
    QTest::addColumn<QString>("answer"); // "" where no question is expected
    QTest::addColumn<bool>("replaced");

    for (const char *read : {"typed path into another folder", "typed path of a missing file",
                             "chosen with ... in another folder"}) {
        QTest::addRow("%s, Да", read) << QString::fromLatin1(read) << QStringLiteral("Да") << true;
        QTest::addRow("%s, Нет", read) << QString::fromLatin1(read) << QStringLiteral("Нет") << false;
        QTest::addRow("%s, Escape", read) << QString::fromLatin1(read) << QStringLiteral("Escape") << false;
    }
    QTest::newRow("Config.xml read, typed") << QStringLiteral("Config.xml") << QString() << true;
    QTest::newRow("Config.xml read, chosen with ...") << QStringLiteral("chosen Config.xml") << QString() << true;
}

// Through the main window: a save that would replace a Config.xml other than the file read names
// it and asks; "Нет" writes nothing and keeps the editor.
void TestUnsavedWork::replacingAnotherFileAsks()
{
    QFETCH(QString, read);
    QFETCH(QString, answer);
    QFETCH(bool, replaced);

    CurrentTemporaryDir other;
    QVERIFY(other.isValid());
    const QString otherFields = other.filePath(QStringLiteral("fields.xml"));
    QVERIFY(writeAll(otherFields, exampleFile()));
    // Config.xml goes beside the file read: there a Config.xml stands that was not read.
    const bool besideOther = read.contains(QLatin1String("another"));
    // In the rows with "another" the target stands beside fields.xml in the second folder; in the
    // others it is the Config.xml made by init().
    const QString target = besideOther ? other.filePath(QStringLiteral("Config.xml")) : m_config;
    if (besideOther)
        QVERIFY(writeAll(target, journalFile(kJournal)));
    // Config.xml and Confg.xml are typed below as relative paths, so the current folder has to be
    // that of m_dir, although a second CurrentTemporaryDir has just been made.
    QDir::setCurrent(m_dir->path());
    const QByteArray before = readAll(m_config);

    MainWindow window;
    window.show();
    auto *pathEdit = window.findChild<QLineEdit *>(QStringLiteral("pathEdit"));
    if (read.contains(QLatin1String("chosen"))) {
        ModalDriver driver;
        driver.onNext([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            dialog->selectFile(besideOther ? otherFields : m_config);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
        QVERIFY(driver.done());
    } else if (read == QLatin1String("Config.xml")) {
        pathEdit->setText(read);
    } else if (read.contains(QLatin1String("missing"))) {
        // No file has this name, so nothing is read. The save still goes to Config.xml in the same
        // folder, which exists and was not read, and that is why a question is expected.
        pathEdit->setText(QStringLiteral("Confg.xml"));
    } else {
        pathEdit->setText(QDir::toNativeSeparators(otherFields));
    }

    QList<ShownBox> shown;
    // Two drivers are nested: this one acts on the editor, and inside its action another one
    // answers the question that the editor's save brings up.
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        auto *editor = qobject_cast<SectionEditor *>(modal);
        QVERIFY(editor);
        // The field is added only once the editor reports its list as filled, so that it goes
        // behind the rows read from the file.
        QVERIFY(QTest::qWaitFor([&] { return editor->isListed(); }));
        QVERIFY(addThroughPicker(editor, QStringLiteral("Text3"), QStringLiteral("Имя")));
        ModalDriver question;
        // Where no question is expected, no action is registered, and the list of shown boxes has
        // to stay empty.
        if (!answer.isEmpty())
            question.onNext(answerWith(answer, &shown));
        QTest::mouseClick(editorButton(editor, "saveButton"), Qt::LeftButton);
        QVERIFY(question.done());
        // Declined, the editor is still there, its changes with it.
        QCOMPARE(editor->isVisible(), !replaced);
        // A declined save leaves the editor open, and the click on the section button below
        // returns only once it is closed. It is therefore left through its exit button, with "Нет"
        // to the one question about unsaved changes.
        if (editor->isVisible()) {
            MessageRecorder messages(editor);
            messages.answers = {MessageAnswer::No};
            QTest::mouseClick(editorButton(editor, "exitButton"), Qt::LeftButton);
            QCOMPARE(messages.requests.size(), 1);
        }
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("sectionButton1029")), Qt::LeftButton);
    QVERIFY(driver.done());

    if (answer.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).text, QStringLiteral("Заменить существующий файл?"));
        // Only the first line, the path of the file to be replaced, is fixed here; further lines
        // of the informative text are not compared.
        QCOMPARE(shown.at(0).informativeText.section(u'\n', 0, 0), QDir::toNativeSeparators(target));
        QCOMPARE(shown.at(0).title, QStringLiteral("orvanta"));
        QCOMPARE(shown.at(0).buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
        QCOMPARE(shown.at(0).escapeButton, QStringLiteral("Нет"));
    }
    // A flat list of code and name, the form configDocument() takes; kJournal joins the two with a
    // bar and goes through values() first.
    const QStringList added{QStringLiteral("Text3"), QStringLiteral("Имя")};
    // Also right for a declined save in the other folder: the target there was filled with the
    // same journalFile(kJournal) as m_config, so both start with the same bytes.
    QByteArray expected = before;
    if (replaced && read.contains(QLatin1String("missing")))
        expected = configDocument(added, {}, {}); // nothing read, nothing carried over
    else if (replaced && read.contains(QLatin1String("Config.xml")))
        expected = journalFile(kJournal + QStringList{QStringLiteral("Text3|Имя")});
    else if (replaced)
        expected = configDocument(exampleJournal() + added, exampleMainForm(), exampleAdditional());
    QCOMPARE(readAll(target), expected);
    // When the target is in the other folder, the Config.xml in the current one must not be
    // touched. Otherwise the two are the same file.
    QCOMPARE(readAll(m_config), besideOther ? before : expected);
    // The file that was read is never the one written, whatever the answer.
    QCOMPARE(readAll(otherFields), exampleFile());
    // After a save the path box names the file written, as a full native path even where the
    // relative Config.xml was typed. After a refusal it does not.
    QCOMPARE(pathEdit->text() == QDir::toNativeSeparators(target), replaced);
}

void TestUnsavedWork::fileChangedOnDiskAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");

    QTest::newRow("Да") << QStringLiteral("Да") << true;
    QTest::newRow("Нет") << QStringLiteral("Нет") << false;
    QTest::newRow("Escape means Нет") << QStringLiteral("Escape") << false;
    // The opposite of the question on closing, where Enter means "Да": overwriting someone else's
    // changes needs a deliberate choice.
    QTest::newRow("Enter means Нет") << QStringLiteral("Enter") << false;
}

// Another program rewrites the file between opening and "Запомнить": the save says so and asks;
// "Да" writes the section over it, with the other sections as the file holds them now.
void TestUnsavedWork::fileChangedOnDiskAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, written);

    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_config));
    moveTopRowDown(fieldList(editor.get()));
    // Main form fields take three values: code, name and "Да" or "Нет". Journal fields take two.
    const QStringList theirMainForm{QStringLiteral("Text7"), QStringLiteral("Чужое"), QStringLiteral("Да")};
    // All three sections differ from what the editor read, so the result shows for each section
    // whether it came from the editor or from the disk.
    const QByteArray theirs = configDocument(values({QStringLiteral("Text2|Их поле")}), theirMainForm,
                                             values({QStringLiteral("Number8|Ещё")}));
    QVERIFY(writeAll(m_config, theirs));

    QList<ShownBox> shown;
    {
        ModalDriver driver;
        driver.onNext(answerWith(answer, &shown));
        QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
        QVERIFY(driver.done());
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text,
             QStringLiteral("Файл изменился после того, как был открыт. Записать раздел \"Журнал\" поверх изменений?"));
    QCOMPARE(shown.at(0).informativeText.section(u'\n', 0, 0), QDir::toNativeSeparators(m_config));
    QCOMPARE(shown.at(0).title, QStringLiteral("orvanta"));
    QCOMPARE(shown.at(0).owner, editor.get());
    QCOMPARE(shown.at(0).buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    QCOMPARE(shown.at(0).escapeButton, QStringLiteral("Нет"));
    QCOMPARE(editor->isVisible(), !written);
    QCOMPARE(editor->saved(), written);
    // With "Да", their Text2 in the Journal gives way to the editor's moved rows, while their
    // Text7 and Number8 in the other sections stay. Otherwise the file keeps their bytes exactly.
    QCOMPARE(readAll(m_config), written ? configDocument(values(movedJournal()), theirMainForm,
                                                         values({QStringLiteral("Number8|Ещё")}))
                                        : theirs);
    // A refused save must not mark the document as clean, or the changes could later be lost
    // without a question.
    if (!written)
        QVERIFY(editor->document()->isModified());
}

void TestUnsavedWork::sourceGoneAfterOpeningAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");

    QTest::newRow("Да") << QStringLiteral("Да") << true;
    QTest::newRow("Нет") << QStringLiteral("Нет") << false;
    QTest::newRow("Escape means Нет") << QStringLiteral("Escape") << false;
    QTest::newRow("Enter means Нет") << QStringLiteral("Enter") << false;
}

// The file read is deleted while its editor is open: the other sections as they were read are
// still there to write, if the user says so.
void TestUnsavedWork::sourceGoneAfterOpeningAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, written);

    std::unique_ptr<SectionEditor> editor;
    // The main form is edited here and not the Journal, so the Journal has to come back from what
    // was read at opening.
    QVERIFY(openEditor(editor, Section::MainForm, m_config));
    moveTopRowDown(fieldList(editor.get()));
    QVERIFY(QFile::remove(m_config));

    QList<ShownBox> shown;
    {
        ModalDriver driver;
        driver.onNext(answerWith(answer, &shown));
        QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
        QVERIFY(driver.done());
    }
    QCOMPARE(shown.size(), 1);
    // The reason between the brackets is not fixed by the test. Only the texts around it are
    // compared, and the total length has to exceed theirs, which means that some reason is given.
    const QString start = QStringLiteral("Файл %1 больше не читается (").arg(QDir::toNativeSeparators(m_config));
    const QString end = QStringLiteral("). Записать раздел и остальные разделы такими, какими они были прочитаны?");
    QVERIFY2(shown.at(0).text.startsWith(start) && shown.at(0).text.endsWith(end)
                     && shown.at(0).text.size() > start.size() + end.size(),
             qPrintable(shown.at(0).text));
    QCOMPARE(shown.at(0).owner, editor.get());
    QCOMPARE(shown.at(0).buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    QCOMPARE(shown.at(0).defaultButton, QStringLiteral("Нет"));
    QCOMPARE(shown.at(0).escapeButton, QStringLiteral("Нет"));
    QCOMPARE(editor->isVisible(), !written);
    QCOMPARE(editor->saved(), written);
    if (written) {
        // The two main form fields of the example with their places exchanged, three values to a
        // field.
        const QStringList moved{QStringLiteral("Text4"), QStringLiteral("***"), QStringLiteral("Да"),
                                QStringLiteral("Number3"), QStringLiteral("Сумма"), QStringLiteral("Нет")};
        // The file is gone, so the Journal and the additional section can only come from the
        // editor's memory.
        QCOMPARE(readAll(m_config), configDocument(values(kJournal), moved, exampleAdditional()));
    } else {
        // A refusal must not leave an empty or partial file behind.
        QVERIFY(!QFile::exists(m_config));
        QVERIFY(editor->document()->isModified());
        // Marks the changes as saved so that close() asks nothing; no driver is set here to answer
        // a question.
        editor->document()->undoStack()->setClean();
        editor->close();
    }
}

namespace {

// Counts the paint events of one widget by filtering its events, without subclassing or changing
// it. It does not own the widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The comparison adds 1 for a paint event and 0 for anything else.
        count += event->type() == QEvent::Paint;
        // The event is passed on, not swallowed, so the widget is still painted while being
        // counted.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Another writer holds the lock: the editor waits with its window alive and names the holder;
// "Отмена" gives up and keeps the changes, and a save once the lock is free writes them.
void TestUnsavedWork::heldLockWaitsWithTheWindowAlive()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_config));
    moveTopRowDown(fieldList(editor.get()));
    // The lock is taken in this same process, so it has to keep out a second ConfigurationLock
    // here as well as one in another program.
    auto other = std::make_unique<ConfigurationLock>(m_config);
    QVERIFY(other->tryLock());

    ReportView *list = fieldList(editor.get());
    // A scrolling view paints its contents on the viewport, so that is the widget to watch.
    PaintCounter paints(list->viewport());
    QString told;
    QString where;
    int paintsWhileWaiting = 0;
    // Starts as the ordinary cursor, so the check for the wait cursor fails if the action never
    // gets to read it.
    Qt::CursorShape cursorWhileWaiting = Qt::ArrowCursor;
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        told = box->text();
        where = box->informativeText();
        cursorWhileWaiting = editor->cursor().shape();
        // update() only schedules a paint, which arrives when events are processed. A save that
        // blocked the event loop while waiting would give no new paint within the five seconds.
        const int before = paints.count;
        list->viewport()->update();
        QVERIFY(QTest::qWaitFor([&] { return paints.count > before; }, 5000));
        paintsWhileWaiting = paints.count - before;
        // While the save waits, a close or a second save waits for it, asking nothing.
        QVERIFY(!editor->close());
        editorButton(editor.get(), "saveButton")->click();
        // The waiting box is still the active modal window, so neither the close nor the second
        // save has put another one on top.
        QCOMPARE(QApplication::activeModalWidget(), box);
        // Gives up the wait, which lets the click on the save button that started all this return.
        QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    });
    QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
    QVERIFY(driver.done());

    // The holder named is this very test program, because the other lock was taken in this
    // process.
    QCOMPARE(told, QStringLiteral("Файл записывает другая программа: %1, процесс %2")
                           .arg(QCoreApplication::applicationName())
                           .arg(QCoreApplication::applicationPid()));
    QCOMPARE(where, QDir::toNativeSeparators(m_config));
    QVERIFY(paintsWhileWaiting > 0);
    QCOMPARE(cursorWhileWaiting, Qt::WaitCursor);
    // The wait cursor has to go once the wait is given up, even though nothing was saved.
    QCOMPARE(editor->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(editor->isVisible());
    QVERIFY(editor->document()->isModified());
    QCOMPARE(listTexts(list), movedJournal());
    QCOMPARE(readAll(m_config), journalFile(kJournal));

    // Released before the next save, which would otherwise wait again with no driver to answer the
    // box.
    other.reset();
    QTest::mouseClick(editorButton(editor.get(), "saveButton"), Qt::LeftButton);
    QVERIFY(!editor->isVisible());
    QCOMPARE(readAll(m_config), journalFile(movedJournal()));
}

void TestUnsavedWork::malformedFileIsToldInWords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("place"); // "line, column" of the broken markup
    QTest::addColumn<QString>("reason");

    const QByteArray head = QByteArray(kDeclaration) + "\r\n<ZIRErire>VudaDov<POS1>\r\n<P1>1</P1>\r\n";
    const QByteArray tail = "</POS1>\r\n</ZIRErire>\r\n";
    QTest::newRow("end tag of another element") << head + "<P2>Text1</P3>\r\n" + tail << QStringLiteral("4, 10")
        << QStringLiteral("закрывающий тег не соответствует открывающему");
    QTest::newRow("end tag cut short") << head + "<P2>Text1</P2\r\n<P3>x</P3>\r\n" + tail << QStringLiteral("4, 10")
        << QStringLiteral("неправильный закрывающий тег");
    QTest::newRow("file ends inside an element") << head + "<P2>Text1</P2>\r\n" << QStringLiteral("2, 18")
        << QStringLiteral("элемент не закрыт до конца файла");
    QTest::newRow("comment not closed") << head + "<!-- x\r\n" + tail << QStringLiteral("4, 1")
        << QStringLiteral("неправильный или не закрытый комментарий");
    // The CDATA section starts behind the four characters of <P2>, hence column 5.
    QTest::newRow("CDATA not closed") << head + "<P2><![CDATA[x</P2>\r\n" + tail << QStringLiteral("4, 5")
        << QStringLiteral("неправильный или не закрытый раздел CDATA");
    QTest::newRow("start tag broken") << head + "<P2=x>Text1</P2>\r\n" + tail << QStringLiteral("4, 1")
        << QStringLiteral("неправильный открывающий тег");
    QTest::newRow("attribute without a value") << head + "<P2 a>Text1</P2>\r\n" + tail << QStringLiteral("4, 1")
        << QStringLiteral("неправильный атрибут");
    QTest::newRow("a lone <") << head + "< P2>Text1</P2>\r\n" + tail << QStringLiteral("4, 1")
        << QStringLiteral("знак \"<\" не начинает ни тега, ни другой разметки");
    QTest::newRow("declaration not closed") << QByteArray("<?xml version=\"1.0\"\r\n<ZIRErire/>\r\n")
        << QStringLiteral("1, 1") << QStringLiteral("не закончено объявление XML или инструкция обработки");
    QTest::newRow("document type not closed") << QByteArray("<!DOCTYPE ZIRErire [\r\n<ZIRErire/>\r\n")
        << QStringLiteral("1, 1") << QStringLiteral("неправильное объявление типа документа");
    QTest::newRow("declaration only") << QByteArray(kDeclaration) + "\r\n" << QStringLiteral("2, 1")
        << QStringLiteral("нет корневого элемента");
    // In UTF-8 this byte opens a two-byte sequence, but a < follows instead of a continuation
    // byte. The two spaces before it put it in column 3.
    QTest::newRow("UTF-8 declared, a byte that is not") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ZIRErire>\r\n  \xcf</ZIRErire>\r\n")
        << QStringLiteral("3, 3") << QStringLiteral("байт не в кодировке UTF-8, в которой записан текст");
}

// Through the main window's section button: no editor, the box names the file, the place where
// the broken markup starts, and why in Russian; the file keeps its bytes.
void TestUnsavedWork::malformedFileIsToldInWords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, place);
    QFETCH(QString, reason);
    QVERIFY(writeAll(m_config, bytes));

    MainWindow window;
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(m_config);
    QList<ShownBox> shown;
    ModalDriver driver;
    // Enter only dismisses the box; the test is about what it said.
    driver.onNext(answerWith(QStringLiteral("Enter"), &shown));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("sectionButton1026")), Qt::LeftButton);
    QVERIFY(driver.done());
    QCOMPARE(shown.size(), 1);
    const QStringList at = place.split(QStringLiteral(", "));
    // All four values go in with one arg() call, so a percent sign followed by a digit in the path
    // is not taken for a marker.
    QCOMPARE(shown.at(0).text, QStringLiteral("Ошибка в файле %1\nСтрока %2, столбец %3: %4.")
                                       .arg(QDir::toNativeSeparators(m_config), at.at(0), at.at(1), reason));
    QCOMPARE(shown.at(0).title, QStringLiteral("orvanta"));
    // The editor must not have been created at all, which is stronger than not being visible.
    QVERIFY(window.findChildren<SectionEditor *>().isEmpty());
    QCOMPARE(readAll(m_config), bytes);
}

void TestUnsavedWork::lostFieldsAreNamed_data()
{
    QTest::addColumn<int>("behind"); // fields behind the empty one that ends the section
    QTest::addColumn<QString>("named");

    // Field f of the Journal stands from line 2f + 2 on.
    QTest::newRow("one") << 1 << QStringLiteral(": Text10 (строка 6)");
    QTest::newRow("five") << 5
        << QStringLiteral(" (5): Text10 (строка 6), Text11 (строка 8), Text12 (строка 10), Text13 (строка 12), "
                          "Text14 (строка 14)");
    QTest::newRow("seven") << 7
        << QStringLiteral(" (7): Text10 (строка 6), Text11 (строка 8), Text12 (строка 10), Text13 (строка 12), "
                          "Text14 (строка 14) и ещё 2");
}

// Behind a field without a name Brisvane reads nothing; a save drops those fields, and the
// warning on opening names them.
void TestUnsavedWork::lostFieldsAreNamed()
{
    QFETCH(int, behind);
    QFETCH(QString, named);

    // Text1 has a code but an empty name, which ends the section. The pairs added in the loop
    // stand behind it and are the ones that would be lost.
    QStringList journal{QStringLiteral("Text1"), QString()};
    for (int i = 0; i < behind; ++i)
        journal << QStringLiteral("Text%1").arg(10 + i) << QStringLiteral("n");
    QVERIFY(writeAll(m_config, configDocument(journal, exampleMainForm(), exampleAdditional())));
    // Made before the editor and handed to openEditor(), because the warning comes while the file
    // is being opened.
    MessageRecorder messages;
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_config, &messages));
    QCOMPARE(messages.requests.size(), 1);
    QCOMPARE(messages.requests.at(0).text,
             QStringLiteral("При сохранении раздела из файла будет потеряно:\n– поля за концом раздела") + named);
    editor->close();
}

// Every step an editor takes, checked by Qt's own rules for models (and moves through moveRows).
void TestUnsavedWork::modelKeepsTheRulesOfItsViews()
{
    SectionDocument document(Section::MainForm);
    // Attached while the model is still empty, so that filling it is checked too; a broken rule is
    // reported as a failure of this test.
    QAbstractItemModelTester tester(document.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    SectionRowModel *model = document.model();
    model->setFields(ConfigurationFile::fromBytes(exampleFile()).listedFields(Section::MainForm));
    // The example has two main form fields, so row 2 is the end and makes three. Row 4 in the next
    // call lies beyond the end and is refused.
    QVERIFY(model->insertField(2, {"Text3", "n", "Да"}));
    QVERIFY(!model->insertField(4, {"Text4", "n", "Да"}));
    // Destination 3 is behind the last of the three rows, so the first goes to the end; the next
    // move brings it back to the top.
    QVERIFY(model->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    QVERIFY(model->moveRows(QModelIndex(), 2, 1, QModelIndex(), 0));
    QVERIFY(!model->moveRows(QModelIndex(), 0, 1, QModelIndex(), 1)); // onto itself
    // Four rows are asked for where there are three, so the call is refused as a whole.
    QVERIFY(!model->moveRows(QModelIndex(), 0, 4, QModelIndex(), 0));
    QVERIFY(model->replaceField(1, {"Date", "d", "Нет"}));
    QVERIFY(!model->replaceField(3, {"Date", "d", "Нет"}));
    // Takes the first example field and the Date that replaced the second, leaving Text3. The same
    // call again is refused, since two rows are no longer there.
    QVERIFY(model->removeRows(0, 2));
    QVERIFY(!model->removeRows(0, 2));
    QStringList codes;
    for (const FieldRow &row : document.rows())
        codes << QString::fromLatin1(row.dataCode);
    QCOMPARE(codes, QStringList{QStringLiteral("Text3")});
    QVERIFY(!document.isModified()); // the model's own calls are not steps of the history
}

// Destinations are counted before the moved rows are taken out, as in Qt's moveRows(). In "a block
// down", b and c go in front of row 5, f, which gives adebcf. A destination from the first moved
// row up to the one right behind the last would change nothing and is refused; 6 is the end of the
// six rows, and 7 is beyond it.
void TestUnsavedWork::modelMovesRowsBetweenTheTwoPlaces_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("destination"); // the row the moved ones land in front of, before the move
    QTest::addColumn<QString>("after");   // the codes' letters in order; empty when refused

    QTest::newRow("first to the end") << 0 << 1 << 6 << QStringLiteral("bcdefa");
    QTest::newRow("last to the front") << 5 << 1 << 0 << QStringLiteral("fabcde");
    QTest::newRow("one down") << 2 << 1 << 4 << QStringLiteral("abdcef");
    QTest::newRow("one up") << 3 << 1 << 2 << QStringLiteral("abdcef");
    QTest::newRow("a block down") << 1 << 2 << 5 << QStringLiteral("adebcf");
    QTest::newRow("a block up") << 3 << 3 << 1 << QStringLiteral("adefbc");
    QTest::newRow("a block to the end") << 0 << 3 << 6 << QStringLiteral("defabc");
    QTest::newRow("in front of itself") << 2 << 2 << 2 << QString();
    QTest::newRow("right behind itself") << 2 << 2 << 4 << QString();
    QTest::newRow("into itself") << 1 << 3 << 3 << QString();
    QTest::newRow("beyond the end") << 4 << 3 << 0 << QString();
    QTest::newRow("destination beyond the end") << 0 << 1 << 7 << QString();
}

// Checked by Qt's rules for models, which compare what the views are told with what is there.
void TestUnsavedWork::modelMovesRowsBetweenTheTwoPlaces()
{
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(int, destination);
    QFETCH(QString, after);

    SectionDocument document(Section::Journal);
    SectionRowModel *model = document.model();
    SectionRows rows;
    for (const char letter : QByteArrayView("abcdef")) {
        FieldRow row;
        row.dataCode = QByteArray(1, letter);
        // The name is derived from the code, so the loop below can tell if a move separated the
        // values of a row.
        row.name = row.dataCode + "-name";
        rows.append(row);
    }
    model->setFields(rows);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A persistent index follows its row through a move if the model announces the move correctly.
    // Column 1 shows the name, which is compared at the end.
    QPersistentModelIndex first(model->index(from, 1));

    QCOMPARE(model->moveRows(QModelIndex(), from, count, QModelIndex(), destination), !after.isEmpty());
    QString codes;
    for (const FieldRow &row : document.rows()) {
        codes += QString::fromLatin1(row.dataCode);
        QCOMPARE(row.name, row.dataCode + "-name");
    }
    // A refused move has to leave the order as it was.
    QCOMPARE(codes, after.isEmpty() ? QStringLiteral("abcdef") : after);
    // The views keep their place on a moved row.
    QCOMPARE(first.data().toString(), QString::fromLatin1(rows.at(from).name));
}

// The notices column counts runs of adjacent rows, not rows. Rows 7, 0, 2 and 3 form the runs 0, 2
// to 3 and 7, so deleting them gives three notices, whatever order they are listed in. An expected
// "abcdefgh" also tells the test that no command may be made.
void TestUnsavedWork::stepsOfSeveralRowsGoByRuns_data()
{
    QTest::addColumn<QString>("step");    // delete, up, down, or gather in front of `before`
    QTest::addColumn<QList<int>>("rows"); // of the rows a to h
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("after");   // the codes' letters in order
    QTest::addColumn<int>("notices");     // the views are told of one removal, insertion or move a run

    const QList<int> every{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("delete scattered rows") << "delete" << QList<int>{7, 0, 2, 3} << 0 << "befg" << 3;
    QTest::newRow("delete every row") << "delete" << every << 0 << "" << 1;
    // Row 1 counts once, and 9 and -1 do not exist among the eight rows, so only b goes.
    QTest::newRow("delete a row given twice, and none") << "delete" << QList<int>{1, 1, 9, -1} << 0 << "acdefgh" << 1;
    // b passes a, and the run d, e passes c as a block, so two moves are announced.
    QTest::newRow("up, scattered") << "up" << QList<int>{1, 3, 4} << 0 << "badecfgh" << 2;
    // If one selected row cannot go further, the whole step is dropped: c stays as well, so the
    // selection keeps its shape.
    QTest::newRow("up, one at the top: nothing moves") << "up" << QList<int>{0, 2} << 0 << "abcdefgh" << 0;
    QTest::newRow("down, scattered") << "down" << QList<int>{0, 5, 6} << 0 << "bacdehfg" << 2;
    QTest::newRow("down, one at the bottom: nothing moves") << "down" << QList<int>{3, 7} << 0 << "abcdefgh" << 0;
    // a, c and g come together in front of e in their row order, not in the order selected. Each
    // is a run of its own, hence three moves.
    QTest::newRow("gather from above and below") << "gather" << QList<int>{6, 0, 2} << 4 << "bdacgefh" << 3;
    QTest::newRow("gather around itself: nothing moves") << "gather" << QList<int>{3, 4, 5} << 4 << "abcdefgh" << 0;
    // 8 is the position behind the last of the eight rows.
    QTest::newRow("gather at the end") << "gather" << QList<int>{1, 2} << 8 << "adefghbc" << 1;
    QTest::newRow("gather at the top") << "gather" << QList<int>{5, 7} << 0 << "fhabcdeg" << 2;
    QTest::newRow("gather every row: nothing moves") << "gather" << every << 3 << "abcdefgh" << 0;
}

// Each step of several rows, its undo and its redo, checked by Qt's rules for models: the rows
// come back as they were, the views keep their place on the rows moved, and they are told once
// a run of adjacent rows, not once a row (which made deleting every row of a large section
// quadratic).
void TestUnsavedWork::stepsOfSeveralRowsGoByRuns()
{
    QFETCH(QString, step);
    QFETCH(QList<int>, rows);
    QFETCH(int, before);
    QFETCH(QString, after);
    QFETCH(int, notices);

    SectionDocument document(Section::Journal);
    SectionRowModel *model = document.model();
    SectionRows fields;
    for (const char letter : QByteArrayView("abcdefgh")) {
        FieldRow row;
        row.dataCode = QByteArray(1, letter);
        row.name = row.dataCode + "-name";
        fields.append(row);
    }
    model->setFields(fields);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Reads the order back as a string of codes. If a name no longer belongs to its code, a text
    // is returned that matches no expected order.
    const auto letters = [&] {
        QString codes;
        for (const FieldRow &row : document.rows()) {
            codes += QString::fromLatin1(row.dataCode);
            if (row.name != row.dataCode + "-name")
                return QStringLiteral("<values parted>");
        }
        return codes;
    };
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    // Adds up the three kinds of notice and clears the spies, so each call counts only what
    // happened since the one before. The push, the undo and the redo are measured separately this
    // way.
    const auto noticesSince = [&] {
        const int told = int(removed.size() + inserted.size() + moved.size());
        removed.clear();
        inserted.clear();
        moved.clear();
        return told;
    };

    std::unique_ptr<QUndoCommand> command;
    if (step == QLatin1String("delete"))
        command = std::make_unique<DeleteFieldsCommand>(model, rows);
    else if (step == QLatin1String("gather"))
        command = MoveFieldsCommand::gathered(model, rows, before);
    else
        command = MoveFieldsCommand::byOne(model, rows, step == QLatin1String("up") ? -1 : 1);
    // Where nothing would move, the factory functions return null, so no empty step gets into the
    // history.
    if (after == QLatin1String("abcdefgh")) {
        QVERIFY(!command);
        return;
    }
    QVERIFY(command);
    // Follows the topmost selected row. For a deletion it is not compared, since the row is
    // removed; with -1 among the rows the index is not even valid.
    const QPersistentModelIndex first(model->index(*std::min_element(rows.cbegin(), rows.cend()), 1));
    const QString firstName = first.data().toString();
    QUndoStack *history = document.undoStack();
    // The stack takes ownership, hence release(), and push() runs the command's redo() at once, so
    // the step has been carried out when the next line looks.
    history->push(command.release());
    QCOMPARE(letters(), after);
    QCOMPARE(noticesSince(), notices);
    if (step != QLatin1String("delete"))
        QCOMPARE(first.data().toString(), firstName);
    history->undo();
    QCOMPARE(letters(), QStringLiteral("abcdefgh"));
    // The undo goes by runs too: as many insertions as there were removals, or moves back as there
    // were moves.
    QCOMPARE(noticesSince(), notices);
    if (step != QLatin1String("delete"))
        QCOMPARE(first.data().toString(), firstName);
    history->redo();
    QCOMPARE(letters(), after);
    QCOMPARE(noticesSince(), notices);
    // The whole selection makes one step in the history, so the user needs only one undo.
    QCOMPARE(history->count(), 1);
}

QTEST_MAIN(TestUnsavedWork)
#include "tst_unsavedwork.moc"
