/*
 * Drives the field pickers of the main form, journal and additional sections with simulated keys,
 * clicks and pastes, and checks which field they hand back and which input they refuse. Each test
 * opens a picker of its own through openPicker, finds the boxes by object name, acts on them and
 * then looks at the boxes, or at the picker's result and field once it is hidden. Tests with rows
 * take the section or the box from their data slot, so one body serves pickers with and without a
 * dictionary box. After each row, cleanup demands that no tip and no window is left on the screen.
 */
#include "guitest.h"

#include "codepage.h"
#include "fieldpicker.h"
#include "inputrefusal.h"
#include "sectionwindows.h"
#include "xmlcharacters.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

// Section is a column type in the test tables, so Qt's meta-type system has to know it. The macro
// specialises a Qt template and therefore stands at global scope, ahead of the first
// addColumn<Section>.
Q_DECLARE_METATYPE(orvanta::Section)

class TestPickers : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls a private slot of this name after each test function, and after each row of one
    // that has data.
    void cleanup();

    // QtTest pairs a slot with the one named the same plus _data: the table is filled first, then
    // the test runs once per row. Renaming one of a pair without the other breaks the link.
    void catalogue_data();
    void catalogue();
    void tabFollowsTheTemplate_data();
    void tabFollowsTheTemplate();
    void chooseReturnsWhatWasEntered_data();
    void chooseReturnsWhatWasEntered();
    void closingWithoutChoosing_data();
    void closingWithoutChoosing();
    void enterTakesTheField_data();
    void enterTakesTheField();
    void boxesNeitherCompleteNorKeepTypedText();
    void comboTextStopsAtTheVisibleWidth();
    void textOutsideTheCodePageIsRefused_data();
    void textOutsideTheCodePageIsRefused();
    void refusedInputBeepsAndSaysWhy_data();
    void refusedInputBeepsAndSaysWhy();

private:
    // Hands ownership to the caller, so a failed QCOMPARE, which returns early from the test,
    // still destroys the window.
    static std::unique_ptr<FieldPicker> openPicker(Section section);
    // The object name is the handle on the box. If the picker names it differently, findChild
    // returns null and the tests dereference that.
    static QComboBox *dataCodeBox(FieldPicker *picker)
    {
        return picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"));
    }
    static QLineEdit *nameBox(FieldPicker *picker)
    {
        return picker->findChild<QLineEdit *>(QStringLiteral("nameBox"));
    }
    // Returns null for the journal and additional pickers, which have no such box. A test that
    // runs over several sections has to allow for that.
    static QComboBox *dictionaryBox(FieldPicker *picker)
    {
        return picker->findChild<QComboBox *>(QStringLiteral("dictionaryBox"));
    }
};

void TestPickers::cleanup()
{
    // A refused keystroke leaves its tip, which fades out after a moment (at once on Linux,
    // where closing the picker deactivates it).
    QToolTip::hideText();
    // Keeps the event loop running until the tip has faded, for which a plain check would leave no
    // time. A tip carried over would also upset the next row that expects none.
    QTRY_VERIFY(!QToolTip::isVisible());
    QVERIFY(visibleTopLevels().isEmpty());
}

// Uses show() and not exec(), so no nested event loop starts and the test keeps control; the
// picker object also stays readable after it is hidden. It has no parent, which leaves the
// unique_ptr as sole owner.
std::unique_ptr<FieldPicker> TestPickers::openPicker(Section section)
{
    std::unique_ptr<FieldPicker> picker(sectionWindow(section).createPicker(nullptr));
    picker->show();
    return picker;
}

namespace {

// Splits at single spaces and keeps empty parts. A list spread over several literals therefore
// needs exactly one space at each seam: with none, Date/Time8 and Text1 would join into one entry,
// and with two an empty entry would appear.
QStringList words(const char *list)
{
    return QString::fromUtf8(list).split(QLatin1Char(' '));
}

} // namespace

void TestPickers::catalogue_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("hasDictionary");

    // The order counts, because whole lists are compared and other tests pick entries by index:
    // Number is 0, Date/Time7 is 8, Text1 is 10, Text3 is 12, and Number10 closes the 30 entries
    // at 29.
    const QStringList dated = words("Number Date Date1 Date2 Date3 Date4 Date5 Date6 Date/Time7 Date/Time8 "
                                    "Text1 Text2 Text3 Text4 Text5 Text6 Text7 Text8 Text9 Text10 "
                                    "Number1 Number2 Number3 Number4 Number5 Number6 Number7 Number8 "
                                    "Number9 Number10");
    QTest::newRow("main form") << Section::MainForm << dated << true;
    QTest::newRow("journal") << Section::Journal << dated << false;
    // The same texts and numbers without the leading Number and the dates: 20 entries, so index 0
    // is Text1 here.
    QTest::newRow("additional") << Section::Additional
                                << words("Text1 Text2 Text3 Text4 Text5 Text6 Text7 Text8 Text9 Text10 "
                                         "Number1 Number2 Number3 Number4 Number5 Number6 Number7 "
                                         "Number8 Number9 Number10")
                                << false;
}

void TestPickers::catalogue()
{
    QFETCH(Section, section);
    QFETCH(QStringList, entries);
    QFETCH(bool, hasDictionary);

    const auto picker = openPicker(section);
    QCOMPARE(picker->windowTitle(), QStringLiteral("Добавить"));
    QComboBox *codes = dataCodeBox(picker.get());
    QStringList shown;
    for (int i = 0; i < codes->count(); ++i)
        shown.append(codes->itemText(i));
    QCOMPARE(shown, entries);
    // For an editable box, currentText() is what stands in its line edit. QCOMPARE takes a null
    // and an empty QString as equal, so QString() serves for "empty" throughout these tests.
    QCOMPARE(codes->currentText(), QString()); // nothing preselected
    QCOMPARE(picker->focusWidget(), codes);
    // findChild gives null for a box that does not exist, so this fails both for a missing box in
    // the main form and for a stray one in the other sections.
    QCOMPARE(dictionaryBox(picker.get()) != nullptr, hasDictionary);
    if (hasDictionary) {
        QComboBox *dictionary = dictionaryBox(picker.get());
        QCOMPARE(dictionary->count(), 2);
        QCOMPARE(dictionary->itemText(0), QStringLiteral("Да"));
        QCOMPARE(dictionary->itemText(1), QStringLiteral("Нет"));
        QCOMPARE(dictionary->currentText(), QString());
    }
    picker->close();
}

void TestPickers::tabFollowsTheTemplate_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QStringList>("order"); // after each Tab from the code box, then one Shift+Tab

    // The focus goes round: five Tabs lead from the code box through name, dictionary, "Выбрать"
    // and "Выход" back to the code box, and Shift+Tab from there returns to "Выход".
    QTest::newRow("main form") << Section::MainForm
                               << words("nameBox dictionaryBox chooseButton exitButton dataCodeBox exitButton");
    QTest::newRow("journal") << Section::Journal << words("nameBox chooseButton exitButton dataCodeBox exitButton");
    QTest::newRow("additional") << Section::Additional
                                << words("nameBox chooseButton exitButton dataCodeBox exitButton");
}

void TestPickers::tabFollowsTheTemplate()
{
    QFETCH(Section, section);
    QFETCH(QStringList, order);

    const auto picker = openPicker(section);
    QCOMPARE(picker->focusWidget(), dataCodeBox(picker.get()));
    // The last entry belongs to the Shift+Tab, so there is one Tab fewer than entries: 5 for the
    // main form's 6, and 4 for the 5 of the other sections.
    QCOMPARE(focusAlongTab(picker.get(), int(order.size()) - 1), order);
    picker->close();
}

// In a row, index -1 leaves the list alone, and an empty text types nothing over a picked entry.
// An empty name or dictionary is expected back as "***", while an empty code stays empty, and so
// does the dictionary of a section that has no box for it.
void TestPickers::chooseReturnsWhatWasEntered_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<int>("pickedCode"); // entry chosen from the list; -1 to type
    QTest::addColumn<QString>("typedCode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pickedDictionary");
    QTest::addColumn<QString>("typedDictionary");
    QTest::addColumn<QString>("byEnter"); // "" click "Выбрать"; else Enter on the focused button
    QTest::addColumn<QStringList>("results"); // data code, name, dictionary

    // Entry 12 of the dated catalogue is Text3, and entry 1 of the dictionary is "Нет".
    QTest::newRow("main form, picked")
            << Section::MainForm << 12 << QString() << QStringLiteral("Сумма") << 1 << QString() << QString()
            << QStringList{QStringLiteral("Text3"), QStringLiteral("Сумма"), QStringLiteral("Нет")};
    // A code need not be in the catalogue: its texts end at Text10, yet Text11 comes back as
    // typed. A name of two spaces counts as entered, so it is neither trimmed nor replaced by
    // "***".
    QTest::newRow("main form, typed code outside the catalogue")
            << Section::MainForm << -1 << QStringLiteral("Text11") << QStringLiteral("  ") << -1
            << QStringLiteral("Может быть") << QString()
            << QStringList{QStringLiteral("Text11"), QStringLiteral("  "), QStringLiteral("Может быть")};
    QTest::newRow("main form, empty name and dictionary")
            << Section::MainForm << 0 << QString() << QString() << -1 << QString() << QString()
            << QStringList{QStringLiteral("Number"), QStringLiteral("***"), QStringLiteral("***")};
    QTest::newRow("main form, empty code")
            << Section::MainForm << -1 << QString() << QStringLiteral("Имя") << 0 << QString() << QString()
            << QStringList{QString(), QStringLiteral("Имя"), QStringLiteral("Да")};
    QTest::newRow("journal, no dictionary")
            << Section::Journal << 8 << QString() << QString() << -1 << QString() << QString()
            << QStringList{QStringLiteral("Date/Time7"), QStringLiteral("***"), QString()};
    QTest::newRow("additional, Enter on Выбрать")
            << Section::Additional << 0 << QString() << QStringLiteral("Код") << -1 << QString()
            << QStringLiteral("enter")
            << QStringList{QStringLiteral("Text1"), QStringLiteral("Код"), QString()};
}

void TestPickers::chooseReturnsWhatWasEntered()
{
    QFETCH(Section, section);
    QFETCH(int, pickedCode);
    QFETCH(QString, typedCode);
    QFETCH(QString, name);
    QFETCH(int, pickedDictionary);
    QFETCH(QString, typedDictionary);
    QFETCH(QString, byEnter);
    QFETCH(QStringList, results);

    const auto picker = openPicker(section);
    if (pickedCode >= 0)
        dataCodeBox(picker.get())->setCurrentIndex(pickedCode);
    // Comes after the choice from the list, because setCurrentIndex() overwrites the text in the
    // line edit.
    typeText(dataCodeBox(picker.get())->lineEdit(), typedCode);
    typeText(nameBox(picker.get()), name);
    if (QComboBox *dictionary = dictionaryBox(picker.get())) {
        if (pickedDictionary >= 0)
            dictionary->setCurrentIndex(pickedDictionary);
        typeText(dictionary->lineEdit(), typedDictionary);
    }
    auto *choose = picker->findChild<QPushButton *>(QStringLiteral("chooseButton"));
    if (byEnter.isEmpty()) {
        QTest::mouseClick(choose, Qt::LeftButton);
    } else {
        // Covers Enter with the focus on the button itself; enterTakesTheField covers Enter in the
        // boxes.
        choose->setFocus();
        QTest::keyClick(choose, Qt::Key_Return);
    }

    QVERIFY(!picker->isVisible());
    QCOMPARE(picker->result(), int(QDialog::Accepted));
    // The field holds its texts as bytes in code page 1251, so they are turned back into QString
    // to be compared with the row.
    const QStringList returned{fromCp1251(picker->field().dataCode), fromCp1251(picker->field().name),
                               fromCp1251(picker->field().dictionary)};
    QCOMPARE(returned, results);
}

void TestPickers::closingWithoutChoosing_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<int>("result");

    QTest::newRow("Выход") << Section::MainForm << QStringLiteral("exit") << int(QDialog::Rejected);
    QTest::newRow("Escape in the code box") << Section::MainForm << QStringLiteral("escape") << int(QDialog::Rejected);
    QTest::newRow("close box") << Section::Journal << QStringLiteral("close") << int(QDialog::Rejected);
    QTest::newRow("Enter on Выход") << Section::MainForm << QStringLiteral("enter on exit") << int(QDialog::Rejected);
}

void TestPickers::closingWithoutChoosing()
{
    QFETCH(Section, section);
    QFETCH(QString, closeWith);
    QFETCH(int, result);

    const auto picker = openPicker(section);
    QComboBox *codes = dataCodeBox(picker.get());
    // The boxes are filled first, so that the empty field expected at the end shows that the
    // entries were dropped, not that there was nothing to take.
    typeText(codes->lineEdit(), QStringLiteral("Text3"));
    typeText(nameBox(picker.get()), QStringLiteral("Имя"));
    if (QComboBox *dictionary = dictionaryBox(picker.get()))
        typeText(dictionary->lineEdit(), QStringLiteral("Да"));

    if (closeWith == QLatin1String("exit"))
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
    else if (closeWith == QLatin1String("escape"))
        QTest::keyClick(codes->lineEdit(), Qt::Key_Escape);
    else if (closeWith == QLatin1String("close"))
        picker->close();
    else {
        // Takes the "enter on exit" row. Return on this button has to press it, where Return in
        // one of the boxes would accept the entries.
        auto *exit = picker->findChild<QPushButton *>(QStringLiteral("exitButton"));
        exit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(exit, Qt::Key_Return);
    }

    QVERIFY(!picker->isVisible());
    QCOMPARE(picker->result(), result);
    // Not even the "***" that an empty name gets on accepting: after a rejection the three parts
    // are empty byte arrays.
    QCOMPARE(picker->field().dataCode, QByteArray());
    QCOMPARE(picker->field().name, QByteArray());
    QCOMPARE(picker->field().dictionary, QByteArray());
    // The list is as long as the section's catalogue, so leaving the picker added nothing to it.
    QCOMPARE(codes->count(), sectionWindow(section).catalogue.size);
}

void TestPickers::enterTakesTheField_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("box"); // the box Enter is pressed in
    QTest::addColumn<bool>("changing"); // the picker shows a field to change first
    QTest::addColumn<QString>("code"); // typed over the code box; empty: nothing is taken
    QTest::addColumn<QStringList>("results"); // data code, name, dictionary

    const QStringList entered{QStringLiteral("Text2"), QStringLiteral("Город"), QStringLiteral("Нет")};
    const QStringList enteredWithout{QStringLiteral("Text2"), QStringLiteral("Город"), QString()};
    // Each mode gives three rows for the main form, two each for the journal and the additional
    // section, and one with an empty code: 8 per mode, 16 in all.
    for (const bool changing : {false, true}) {
        const char *mode = changing ? "changing" : "adding";
        for (const char *box : {"code", "name", "dictionary"})
            QTest::addRow("main form, %s, Enter in the %s box", mode, box)
                    << Section::MainForm << QString::fromLatin1(box) << changing << entered.at(0) << entered;
        for (const Section section : {Section::Journal, Section::Additional}) {
            // The dictionary box is left out, since these sections have none and the test would go
            // through a null pointer to reach its line edit.
            for (const char *box : {"code", "name"})
                QTest::addRow("%s, %s, Enter in the %s box", section == Section::Journal ? "journal" : "additional",
                              mode, box)
                        << section << QString::fromLatin1(box) << changing << entered.at(0) << enteredWithout;
        }
        // An empty code does not hold Enter back: the test still expects Accepted, with the code
        // empty and the name and dictionary as typed.
        QTest::addRow("main form, %s, Enter with an empty code", mode)
                << Section::MainForm << QStringLiteral("name") << changing << QString()
                << QStringList{QString(), entered.at(1), entered.at(2)};
    }
}

// Enter takes what the boxes hold, as "Выбрать" does, from whichever box has the focus.
void TestPickers::enterTakesTheField()
{
    QFETCH(Section, section);
    QFETCH(QString, box);
    QFETCH(bool, changing);
    QFETCH(QString, code);
    QFETCH(QStringList, results);

    const auto picker = openPicker(section);
    // Starts from a field that differs in all three parts from what is typed later, so an old
    // value left standing would show up in the result.
    if (changing) {
        FieldRow shown;
        shown.dataCode = "Number5";
        shown.name = toCp1251(u"Старое имя");
        shown.dictionary = toCp1251(u"Да");
        picker->setField(shown);
    }
    // Selects and deletes before typing, because in the changing rows the box already holds text.
    // Typing alone would add to it, and an empty new code would leave the old one in place.
    const auto retype = [](QLineEdit *edit, const QString &text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, text);
    };
    retype(dataCodeBox(picker.get())->lineEdit(), code);
    // The expected name and dictionary double as the text to type. That works because neither is
    // empty where its box exists, so no "***" takes their place.
    retype(nameBox(picker.get()), results.at(1));
    if (QComboBox *dictionary = dictionaryBox(picker.get()))
        retype(dictionary->lineEdit(), results.at(2));

    QWidget *target = box == QLatin1String("code") ? dataCodeBox(picker.get())->lineEdit()
            : box == QLatin1String("name")         ? static_cast<QWidget *>(nameBox(picker.get()))
                                                   : dictionaryBox(picker.get())->lineEdit();
    target->setFocus(Qt::TabFocusReason);
    // Both Enter keys: the main one, and the keypad's in the code box.
    QTest::keyClick(target, box == QLatin1String("code") ? Qt::Key_Enter : Qt::Key_Return);

    QVERIFY(!picker->isVisible());
    QCOMPARE(picker->result(), int(QDialog::Accepted));
    const QStringList returned{fromCp1251(picker->field().dataCode), fromCp1251(picker->field().name),
                               fromCp1251(picker->field().dictionary)};
    QCOMPARE(returned, results);
}

void TestPickers::boxesNeitherCompleteNorKeepTypedText()
{
    const auto picker = openPicker(Section::MainForm);
    QComboBox *codes = dataCodeBox(picker.get());
    // Ten catalogue entries begin with "Tex". Inline completion would append the rest of one as
    // selected text, so both the text and the selection are checked.
    typeText(codes->lineEdit(), QStringLiteral("Tex"));
    QCOMPARE(codes->currentText(), QStringLiteral("Tex"));
    QCOMPARE(codes->lineEdit()->selectedText(), QString());
    // Puts Text1 into the box and selects it, so that the typed code replaces it instead of being
    // joined to it.
    codes->setCurrentIndex(10);
    codes->lineEdit()->selectAll();
    typeText(codes->lineEdit(), QStringLiteral("Number4"));
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    QCOMPARE(picker->field().dataCode, QByteArray("Number4"));
    // 30 is the length of the catalogue itself: neither the text typed and abandoned nor the one
    // typed and chosen became an entry.
    QCOMPARE(codes->count(), 30);
    QCOMPARE(codes->findText(QStringLiteral("Tex")), -1);
}

void TestPickers::comboTextStopsAtTheVisibleWidth()
{
    // The combo boxes do not scroll their text; the name box does.
    const auto picker = openPicker(Section::MainForm);
    const QString longText(200, QLatin1Char('W'));
    for (QComboBox *box : {dataCodeBox(picker.get()), dictionaryBox(picker.get())}) {
        QLineEdit *edit = box->lineEdit();
        typeText(edit, longText);
        const QString kept = edit->text();
        QVERIFY(!kept.isEmpty());
        QVERIFY(kept.size() < longText.size());
        // These two checks bracket the limit. With a width of 150 px and 11 px to a W, 13 letters
        // take 143 px and fit, and a 14th would make 154, beyond 150 - 6. Stopping at 12 would
        // fail, as 143 is not more than 144.
        QVERIFY(edit->fontMetrics().horizontalAdvance(kept) <= edit->contentsRect().width());
        QVERIFY(edit->fontMetrics().horizontalAdvance(kept + QLatin1Char('W')) > edit->contentsRect().width() - 6);
        // Still refused for the code page, not only for the width.
        edit->clear();
        // The box is empty again and has width to spare, so the code page is the one reason left
        // to refuse the second character.
        typeText(edit, QStringLiteral("a字"));
        QCOMPARE(edit->text(), QStringLiteral("a"));
    }
    typeText(nameBox(picker.get()), longText);
    QCOMPARE(nameBox(picker.get())->text(), longText);
    picker->close();
}

void TestPickers::textOutsideTheCodePageIsRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("name: Cyrillic and the euro sign fit")
            << QStringLiteral("nameBox") << QStringLiteral("Цена €") << QStringLiteral("Цена €");
    QTest::newRow("name: CJK refused")
            << QStringLiteral("nameBox") << QStringLiteral("Имя字") << QStringLiteral("Имя");
    // A refusal takes out the single character and typing goes on, so the "b" after the Greek
    // letter is still accepted.
    QTest::newRow("name: Greek refused mid-text")
            << QStringLiteral("nameBox") << QStringLiteral("aλb") << QStringLiteral("ab");
    QTest::newRow("code: emoji refused")
            << QStringLiteral("dataCodeBox") << QStringLiteral("Text\U0001F600") << QStringLiteral("Text");
    QTest::newRow("dictionary: Latin-2 letter refused")
            << QStringLiteral("dictionaryBox") << QStringLiteral("Нетő") << QStringLiteral("Нет");
    // Nor a control character that an XML file cannot hold.
    const QString boxes[] = {QStringLiteral("nameBox"), QStringLiteral("dataCodeBox"), QStringLiteral("dictionaryBox")};
    // XML 1.0 allows TAB, LF and CR but no other character below U+0020, which leaves 29 rows. The
    // remainder c % 3 spreads them over the boxes: U+0004 goes to boxes[1], the code box.
    for (char16_t c = 0; c < 0x20; ++c) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        QTest::addRow("%s: U+%04X refused", qPrintable(boxes[c % 3]), unsigned(c))
                << boxes[c % 3] << (QStringLiteral("a") + QChar(c) + QStringLiteral("b")) << QStringLiteral("ab");
    }
}

void TestPickers::textOutsideTheCodePageIsRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    const auto picker = openPicker(Section::MainForm);
    // The names of the combo boxes match no QLineEdit, so for them the lookup falls back to the
    // editor inside the combo box.
    QLineEdit *edit = picker->findChild<QLineEdit *>(box);
    if (!edit)
        edit = picker->findChild<QComboBox *>(box)->lineEdit();
    typeText(edit, typed);
    QCOMPARE(edit->text(), kept);
    // Nor can it be pasted in.
    edit->clear();
    // insert() offers the text in one piece, where typing offers it character by character. One
    // bad character rejects the whole piece: "aλb" leaves the box empty here, though typing it
    // left "ab".
    edit->insert(typed);
    QCOMPARE(edit->text(), fitsCp1251(typed) && isXmlCharacterSafe(QStringView(typed)) ? typed : QString());
    picker->close();
}

void TestPickers::refusedInputBeepsAndSaysWhy_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("fill");   // the box is typed full first
    QTest::addColumn<bool>("paste");  // through the clipboard, else typed
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("why"); // empty: accepted, no beep

    const QString name = QStringLiteral("nameBox");
    const QString code = QStringLiteral("dataCodeBox");
    const QString dictionary = QStringLiteral("dictionaryBox");
    const QString outside = QStringLiteral("символ вне кодовой страницы 1251");
    const QString full = QStringLiteral("поле заполнено");
    QTest::newRow("name: typed CJK") << name << false << false << QStringLiteral("字") << outside;
    QTest::newRow("name: pasted Greek") << name << false << true << QStringLiteral("aλb") << outside;
    QTest::newRow("name: accepted") << name << false << false << QStringLiteral("Имя") << QString();
    QTest::newRow("code: typed emoji") << code << false << false << QStringLiteral("\U0001F600") << outside;
    QTest::newRow("code: typed into a full box") << code << true << false << QStringLiteral("W") << full;
    // The paste is refused as a whole and not cut to the width, so the box is expected to stay
    // empty.
    QTest::newRow("code: pasted, too wide") << code << false << true << QString(80, QLatin1Char('W')) << full;
    // Two reasons apply at once, a full box and a letter that code page 1251 lacks. The tip has to
    // name the code page, since making room would not get the letter in.
    QTest::newRow("dictionary: outside the code page comes first in a full box")
            << dictionary << true << true << QStringLiteral("ő") << outside;
    QTest::newRow("dictionary: accepted paste") << dictionary << false << true << QStringLiteral("Да") << QString();
    // NUL and the C0 controls but TAB, LF and CR: the file could not be read again.
    const QString control = QStringLiteral("управляющий символ, которого не может быть в файле XML");
    const QString boxes[] = {name, code, dictionary};
    for (char16_t c = 0; c < 0x20; ++c) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        const QString box = boxes[c % 3];
        QTest::addRow("%s: pasted U+%04X", qPrintable(box), unsigned(c))
                << box << false << true << (QStringLiteral("a") + QChar(c) + QStringLiteral("b")) << control;
    }
}

void TestPickers::refusedInputBeepsAndSaysWhy()
{
    QFETCH(QString, box);
    QFETCH(bool, fill);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, why);

    const auto picker = openPicker(Section::MainForm);
    MessageRecorder feedback(picker.get());
    // A reference into the recorder, so that setting it to zero below resets the recorder's own
    // count.
    int &beeps = feedback.beeps;
    QLineEdit *edit = picker->findChild<QLineEdit *>(box);
    if (!edit)
        edit = picker->findChild<QComboBox *>(box)->lineEdit();
    edit->setFocus();
    if (fill) {
        // Types until the first W is refused. The rows that ask for this name combo boxes, which
        // stop at their visible width; the name box takes 200 letters without refusing.
        while (beeps == 0)
            typeText(edit, QStringLiteral("W"));
        // The filling has caused a beep and a tip of its own. Both are cleared so that the checks
        // below see those of the input under test.
        beeps = 0;
        QToolTip::hideText();
    }
    // Taken after the filling: refused input has to leave exactly this text, and accepted input
    // has to add all of itself to it.
    const QString before = edit->text();
    if (paste) {
        // Goes through the real clipboard, whose earlier contents are replaced and not put back.
        QGuiApplication::clipboard()->setText(input);
        QTest::keySequence(edit, QKeySequence::Paste);
    } else {
        // One keystroke per character, a surrogate pair included.
        for (const char32_t c : input.toUcs4())
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }

    if (why.isEmpty()) {
        QCOMPARE(beeps, 0);
        QVERIFY(!QToolTip::isVisible());
        QCOMPARE(edit->text(), before + input);
    } else {
        // One beep for the whole input: a refused row that types has a single character, and a
        // paste is refused in one go.
        QCOMPARE(beeps, 1);
        QCOMPARE(edit->text(), before);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), why);
    }
    picker->close();
}

// Supplies a main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
