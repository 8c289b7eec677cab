/*
 * Drives the three section editors with mouse clicks and key presses and checks what comes of it:
 * the rows in the list, the rows in the document behind it, the message boxes and the bytes on
 * disk. Each test row starts in a fresh temporary folder with a copy of the example file.
 * openEditor() shows an editor on a file, a MessageRecorder answers its boxes and keeps them for
 * comparison, and a save lands in Config.xml beside the file read. Qt Test pairs each function
 * with the one of the same name ending in _data, which supplies its rows.
 */
#include "editordriver.h"

#include "configurationcheck.h"
#include "configurationfile.h"
#include "../testutil.h"

#include "codepage.h"
#include "configurationsave.h"
#include "fieldpicker.h"
#include "reportview.h"
#include "sectiondocument.h"
#include "sectionwindows.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

// Test data columns keep their values through QMetaType, so the types used in addColumn() and
// QFETCH are declared to it here. The macro specialises a Qt template and therefore has to stand
// at global scope, with the types written in full.
Q_DECLARE_METATYPE(orvanta::Section)
Q_DECLARE_METATYPE(orvanta::MessageAnswer)
Q_DECLARE_METATYPE(orvanta::SaveStep)

class TestEditors : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: initTestCase() once before everything, init() before and
    // cleanup() after each data row. They are not tests themselves, and renaming one would turn it
    // into an ordinary test.
    void initTestCase();
    void init();
    void cleanup();

    void opensWithColumnsAndRows_data();
    void opensWithColumnsAndRows();
    void listShowsEachFieldOnce();
    void cutShortFileIsToldAndStillListed_data();
    void cutShortFileIsToldAndStillListed();
    void cutShortSourceIsToldOnceWhenSaving();
    void focusStartsOnExit();
    void lossesAreToldBeforeTheRowsShow_data();
    void lossesAreToldBeforeTheRowsShow();
    void shownOnAMalformedFileItCloses();
    void openingTellsWhatCheckSays_data();
    void openingTellsWhatCheckSays();
    void zeroByteIsNamedWithItsPlace_data();
    void zeroByteIsNamedWithItsPlace();

    void addPutsFieldBelowFirstSelectedRow_data();
    void addPutsFieldBelowFirstSelectedRow();
    void addWithoutCodeAddsNothing_data();
    void addWithoutCodeAddsNothing();

    void deleteRemovesTheClickedRow_data();
    void deleteRemovesTheClickedRow();
    void deleteNeedsASelection_data();
    void deleteNeedsASelection();

    void saveWritesWhatTheListShows_data();
    void saveWritesWhatTheListShows();
    void failedSaveKeepsEditorAndRows_data();
    void failedSaveKeepsEditorAndRows();
    void folderNotSyncedIsTold();

    void closingWithoutSaving_data();
    void closingWithoutSaving();

private:
    // Replaced by init() for each data row and dropped by cleanup(), so no Config.xml written by
    // one row is there for the next. Several tests count message boxes on the strength of that,
    // since an existing Config.xml makes a save ask first.
    std::unique_ptr<CurrentTemporaryDir> m_dir;
    QString m_fields; // the example file, copied into the current directory
};

void TestEditors::initTestCase()
{
    // The expected documents below are built by configDocument(); it must agree with the fixture.
    QCOMPARE(configDocument(exampleJournal(), exampleMainForm(), exampleAdditional()), exampleFile());
}

// Runs before each data row, so a test may overwrite m_fields as it likes. If one of the checks
// fails, Qt Test skips the test function for that row instead of running it without its file.
void TestEditors::init()
{
    m_dir = std::make_unique<CurrentTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fields = m_dir->filePath(QStringLiteral("fields.xml"));
    QVERIFY(writeAll(m_fields, exampleFile()));
}

// The editors are locals of the tests and are gone by now, also after a failed check, which
// returns from the test early. A window still visible here was left open by something else. The
// folder is dropped first because a failing QVERIFY returns at once and would leave it behind.
void TestEditors::cleanup()
{
    m_dir.reset();
    QVERIFY(visibleTopLevels().isEmpty());
}

// One row for each section. Only the main form has a third column, so titles and widths have three
// entries there and two elsewhere, and each text in "rows" holds one field with its cells joined
// by "|".
void TestEditors::opensWithColumnsAndRows_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("main form") << Section::MainForm << QStringLiteral("Главная форма")
                               << QStringList{QStringLiteral("Данные"), QStringLiteral("Наименование"),
                                              QStringLiteral("Словарь")}
                               << QList<int>{150, 280, 70}
                               << QStringList{QStringLiteral("Number3|Сумма|Нет"), QStringLiteral("Text4|***|Да")};
    QTest::newRow("journal") << Section::Journal << QStringLiteral("Журнал")
                             << QStringList{QStringLiteral("Данные"), QStringLiteral("Наименование")}
                             << QList<int>{150, 280}
                             << QStringList{QStringLiteral("Text1|Фамилия"), QStringLiteral("Date2|Дата & время")};
    QTest::newRow("additional") << Section::Additional << QStringLiteral("Дополнительно")
                                << QStringList{QStringLiteral("Данные"), QStringLiteral("Наименование")}
                                << QList<int>{150, 280} << QStringList{QStringLiteral("Number1|Код")};
}

void TestEditors::opensWithColumnsAndRows()
{
    QFETCH(Section, section);
    QFETCH(QString, caption);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, widths);
    QFETCH(QStringList, rows);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openEditor(editor, section, m_fields));
    QCOMPARE(editor->windowTitle(), caption);
    QVERIFY(!editor->windowIcon().isNull());
    auto *list = editor->findChild<ReportView *>(QStringLiteral("fieldList"));
    QVERIFY(list);
    QStringList shownTitles;
    QList<int> shownWidths;
    // Titles and widths are collected into lists and compared as a whole, so a missing or an extra
    // column fails the test too, not only a wrong one.
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        shownTitles.append(list->model()->headerData(column, Qt::Horizontal).toString());
        shownWidths.append(list->horizontalHeader()->sectionSize(column));
    }
    QCOMPARE(shownTitles, titles);
    QCOMPARE(shownWidths, widths);
    QCOMPARE(listTexts(list), rows);
    // The document is compared with the same texts as the list. Later tests edit one and save the
    // other, so the two have to agree from the start.
    QCOMPARE(rowTexts(editor->document()->rows(), int(titles.size())), rows);
    // The role has to be set by the model: without it the variant is empty, gives 0 and fails
    // against AlignLeft. The mask drops the vertical bits, which the test leaves open.
    const QVariant alignment = list->model()->index(0, 0).data(Qt::TextAlignmentRole);
    QCOMPARE(alignment.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    editor->close();
}

void TestEditors::listShowsEachFieldOnce()
{
    // A second open reads the file again instead of adding to what the first left behind; a path
    // that cannot be read shows an empty list even after one that could.
    for (int open = 0; open < 2; ++open) {
        std::unique_ptr<SectionEditor> editor;
        QVERIFY(openEditor(editor, Section::Journal, m_fields));
        // Two fields on both passes; fields kept from the first open would make it 4 on the
        // second. Each editor is destroyed at the end of its pass, so whatever survived would have
        // to live outside it.
        QCOMPARE(editor->findChild<ReportView *>()->model()->rowCount(), 2);
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
    }
    std::unique_ptr<SectionEditor> missing;
    QVERIFY(openEditor(missing, Section::Journal, m_dir->filePath(QStringLiteral("missing.xml"))));
    QCOMPARE(missing->findChild<ReportView *>()->model()->rowCount(), 0);
    missing->close();
}

void TestEditors::cutShortFileIsToldAndStillListed_data()
{
    QTest::addColumn<QByteArray>("behind"); // what stands behind the zero byte
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("told");

    // Text behind it is what a save loses: that box says where the zero byte stands, and no second
    // box says it again.
    QTest::newRow("spaces behind it: told once, as what a save loses")
            << QByteArray(800, ' ') << QStringLiteral("orvanta")
            << QStringLiteral("При сохранении раздела из файла будет потеряно:\n– текст за нулевым байтом: строка 22, столбец 1");
    QTest::newRow("zeros behind it: Error file")
            << QByteArray(800, '\0') << QStringLiteral("Error file")
            << QStringLiteral("Текст обрывает нулевой байт в строке 22, столбец 1: файл прочитан до него.");
}

void TestEditors::cutShortFileIsToldAndStillListed()
{
    QFETCH(QByteArray, behind);
    QFETCH(QString, caption);
    QFETCH(QString, told);

    // A zero byte ends the text long before the end of the file; what stands before it is whole.
    const QByteArray bytes = exampleFile() + QByteArray(1, '\0') + behind;
    QVERIFY(writeAll(m_fields, bytes));

    MessageRecorder messages;
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::MainForm, m_fields, &messages));
    // Exactly one box. Both boxes could apply to such a file, and the test fails if the second
    // follows the first.
    QCOMPARE(messages.requests.size(), 1);
    QCOMPARE(messages.requests.at(0).text, told);
    QCOMPARE(messages.requests.at(0).caption, caption);
    QCOMPARE(messages.requests.at(0).buttons, MessageButtons::Ok);
    QCOMPARE(editor->findChild<ReportView *>()->model()->rowCount(), 2);
    editor->close();
}

// Opening and saving each tell about the zero byte in their own way: request 0 is the loss box on
// opening, request 1 the "Error file" box on saving. The total of 2 also shows that no question
// about replacing a file came up, as Config.xml does not exist yet in the fresh folder.
void TestEditors::cutShortSourceIsToldOnceWhenSaving()
{
    QVERIFY(writeAll(m_fields, exampleFile() + QByteArray(1, '\0') + QByteArray(800, ' ')));
    MessageRecorder messages;
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, m_fields, &messages));
    QCOMPARE(messages.requests.size(), 1); // what a save would lose, the zero byte among it
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    QCOMPARE(messages.requests.size(), 2);
    QCOMPARE(messages.requests.at(1).caption, QStringLiteral("Error file"));
    QCOMPARE(messages.requests.at(1).text,
             QStringLiteral("Текст обрывает нулевой байт в строке 22, столбец 1: файл прочитан до него."));
    QCOMPARE(editor->saved(), true);
    // The saved file ends where the reading ended: the zero byte and the 800 spaces are left out,
    // and what remains equals the example byte for byte.
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("Config.xml"))), exampleFile());
}

// Each row gives a file that loads but cannot be saved without loss, the rows the list shows in
// spite of that, and the whole text of the box. The edits work on the fixture's code page 1251
// bytes or on its decoded text; replace() changes nothing and reports nothing when its pattern
// does not match, so the patterns must follow the fixture exactly.
void TestEditors::lossesAreToldBeforeTheRowsShow_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("told");

    QByteArray gap = exampleFile();
    gap.replace("<P3>\xd4\xe0\xec\xe8\xeb\xe8\xff</P3>", "<P3/>"); // Text1 loses its name
    QTest::newRow("fields behind the end") << Section::Journal << gap << QStringList{QStringLiteral("Text1|")}
        << QStringLiteral("При сохранении раздела из файла будет потеряно:\n– поля за концом раздела: Date2 (строка 6)");

    QString text = fromCp1251(exampleFile());
    text.replace(QStringLiteral("Код"), QStringLiteral("Код\u4e2d\u6587"));
    QTest::newRow("characters outside code page 1251") << Section::Additional << utf16WithMark(text)
        << QStringList{QStringLiteral("Number1|Код??")}
        << QStringLiteral("При сохранении раздела из файла будет потеряно:\n"
                          "– символы вне кодовой страницы 1251 станут знаками \"?\" (2): строка 19");

    // Too short a tail for "Error file".
    QString utf8 = fromCp1251(exampleFile());
    // There is no mark here, so the declaration has to be changed along with the bytes. Otherwise
    // the UTF-8 bytes would be read as code page 1251 and give other letters instead of characters
    // outside it.
    utf8.replace(QStringLiteral("Код"), QStringLiteral("Код\u4e2d\u6587")).replace(QStringLiteral("windows-1251"), QStringLiteral("UTF-8"));
    QTest::newRow("characters outside code page 1251 in UTF-8") << Section::Additional << utf8.toUtf8()
        << QStringList{QStringLiteral("Number1|Код??")}
        << QStringLiteral("При сохранении раздела из файла будет потеряно:\n"
                          "– символы вне кодовой страницы 1251 станут знаками \"?\" (2): строка 19");

    // The length is passed because a QByteArray made from a literal alone would stop at the
    // leading zero byte and be empty. 11 is that byte plus the 10 characters of the comment.
    QTest::newRow("text behind a zero byte") << Section::Additional << exampleFile() + QByteArray("\0<!-- x -->", 11)
        << QStringList{QStringLiteral("Number1|Код")}
        << QStringLiteral("При сохранении раздела из файла будет потеряно:\n– текст за нулевым байтом: строка 22, столбец 1");
}

// Told once, over the editor on screen, before its rows are listed; "Выход" then leaves the file
// as it was.
void TestEditors::lossesAreToldBeforeTheRowsShow()
{
    QFETCH(Section, section);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, listed);
    QFETCH(QString, told);
    QVERIFY(writeAll(m_fields, bytes));

    // What the editor showed when it was told.
    class WhenTold : public MessageRecorder
    {
    public:
        MessageAnswer present(const MessageRequest &request) override
        {
            rowsWhenTold = request.owner->findChild<ReportView *>()->model()->rowCount();
            // The window handle is null until the native window exists, hence the first test. The
            // QWindow is asked because a widget already counts as visible during its show event,
            // before its window is really shown.
            visibleWhenTold = request.owner->windowHandle() && request.owner->windowHandle()->isVisible();
            return MessageRecorder::present(request);
        }
        // Stays -1 if no box comes up, which differs from the 0 expected below, so a box that
        // never came cannot pass for an empty list.
        int rowsWhenTold = -1;
        bool visibleWhenTold = false;
    } messages;
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, section, m_fields, &messages));
    messages.watch(nullptr);
    const QList<MessageRequest> &requests = messages.requests;
    const int rowsWhenTold = messages.rowsWhenTold;
    const bool visibleWhenTold = messages.visibleWhenTold;
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).text, told);
    QCOMPARE(requests.at(0).caption, QStringLiteral("orvanta"));
    QCOMPARE(requests.at(0).icon, MessageIcon::Exclamation);
    QCOMPARE(requests.at(0).owner, editor.get());
    QVERIFY(visibleWhenTold);
    // No rows at the time of the box, and the full list in the next check: the rows are filled in
    // only after the user has answered.
    QCOMPARE(rowsWhenTold, 0);
    QCOMPARE(listTexts(editor->findChild<ReportView *>()), listed);

    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
    QVERIFY(!editor->isVisible());
    // Neither opening nor leaving may write anything: the source keeps its bytes, the lossy ones
    // included, and no Config.xml appears.
    QCOMPARE(readAll(m_fields), bytes);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Config.xml"))));
}

// Shown without being loaded first, as the main window never does: it still lists nothing of a
// file that is not well-formed, tells why and closes.
void TestEditors::openingTellsWhatCheckSays_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QList<qsizetype>>("lines"); // where check's findings for the section stand
    QTest::addColumn<QString>("told");           // the box's lines below its first; empty for no box

    const QByteArray example = exampleFile();
    // Returns a changed copy and leaves the example alone, so the rows do not build on each other.
    // It replaces each occurrence of the pattern, and patterns that span lines need the fixture's
    // "\r\n" endings to match.
    const auto with = [&example](const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = example;
        bytes.replace(from, to);
        return bytes;
    };
    const QStringList main{QStringLiteral("Number3|Сумма|Нет"), QStringLiteral("Text4|***|Да")};
    const QStringList journal{QStringLiteral("Text1|Фамилия"), QStringLiteral("Date2|Дата & время")};

    QTest::newRow("nothing lost") << Section::MainForm << example << main << QList<qsizetype>{} << QString();
    QTest::newRow("comment") << Section::MainForm << with("<POS2>\r\n", "<POS2>\r\n<!-- x -->\r\n") << main
                             << QList<qsizetype>{10} << QStringLiteral("– комментарии: строка 10");
    // The only value element is far beyond the section's reach: nothing is listed, nothing read.
    QTest::newRow("far value element") << Section::Additional
                                       << with("<P1>Number1</P1>\r\n<P2>\xca\xee\xe4</P2>", "<P5000>X</P5000>")
                                       << QStringList{} << QList<qsizetype>{18}
                                       << QStringLiteral("– значения с номерами за концом раздела: <P5000> (строка 18)");
    // The field is left out of the list, so only Text4 remains, yet it keeps its number in the
    // message: field 1, at the line of its empty code.
    QTest::newRow("field without a code") << Section::MainForm << with("<P1>Number3</P1>", "<P1></P1>")
                                          << QStringList{QStringLiteral("Text4|***|Да")} << QList<qsizetype>{10}
                                          << QStringLiteral("– поля без кода данных: поле 1 (строка 10)");
    // Another section's field without a code is carried as it stands: no loss for this one.
    QTest::newRow("field without a code, other section") << Section::Journal << with("<P1>Number3</P1>", "<P1></P1>")
                                                         << journal << QList<qsizetype>{} << QString();
    // The element name is given in code page 1251 bytes like the rest of the file, and the message
    // has to show it in readable letters.
    QTest::newRow("element in its own letters") << Section::Journal
                                                << with("</POS3>\r\n", "</POS3>\r\n<\xcf\xee\xeb\xe5/>\r\n") << journal
                                                << QList<qsizetype>{21}
                                                << QStringLiteral("– элементы, которые не записываются: <Поле> (строка 21)");
    QTest::newRow("processing instruction") << Section::Journal << with("<P1>1</P1>\r\n", "<P1>1</P1>\r\n<?pi x?>\r\n")
                                            << journal << QList<qsizetype>{4}
                                            << QStringLiteral("– инструкции обработки: <?pi?> (строка 4)");
    QByteArray many = with("<POS2>\r\n", "<POS2>\r\n<!--1-->\r\n<!--2--><!--3-->\r\n<!--4-->\r\n<!--5-->\r\n<!--6-->\r\n<!--7-->\r\n");
    many.replace("</ZIRErire>", "</ZIRErire><!--8-->");
    QTest::newRow("many of a kind, and others") << Section::Additional << many
        << QStringList{QStringLiteral("Number1|Код")} << QList<qsizetype>{10, 11, 11, 12, 13, 14, 15, 27}
        << QStringLiteral("– комментарии (8): строки 10, 11, 12, 13, 14 и ещё 2");
    QByteArray mixed = with("<POS3>\r\n", "<POS3>\r\n<!-- x -->\r\n");
    mixed.replace("</POS3>", "<P5000>X</P5000></POS3>");
    mixed.replace("<P1>1</P1>", "<P1>1</P1><Extra/>");
    QTest::newRow("several kinds, in the order met") << Section::Additional << mixed
        << QStringList{QStringLiteral("Number1|Код")} << QList<qsizetype>{3, 18, 21}
        << QStringLiteral("– элементы, которые не записываются: <Extra> (строка 3)\n"
                          "– комментарии: строка 18\n"
                          "– значения с номерами за концом раздела: <P5000> (строка 21)");
}

// The box on opening tells what check tells of the section's save, from the same list, in words.
void TestEditors::openingTellsWhatCheckSays()
{
    QFETCH(Section, section);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, listed);
    QFETCH(QList<qsizetype>, lines);
    QFETCH(QString, told);
    QVERIFY(writeAll(m_fields, bytes));

    const ConfigurationFile file = ConfigurationFile::fromBytes(bytes);
    QList<qsizetype> checked;
    // Only findings that cost this section's save something are kept, in the order the check gives
    // them, and the offset of each is turned into its line. Comparing them before the editor opens
    // shows whether a failure lies in the check or in the wording of the box.
    for (const CheckFinding &finding : checkConfiguration(bytes, file)) {
        if (finding.losesFor(section))
            checked << file.placeOf(finding.offset).line;
    }
    QCOMPARE(checked, lines);

    MessageRecorder messages;
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, section, m_fields, &messages));
    QCOMPARE(listTexts(editor->findChild<ReportView *>()), listed);
    // An empty text means no box at all, not a box with only its first line. That covers the
    // untouched example and the codeless field that belongs to another section.
    if (told.isEmpty()) {
        QVERIFY(messages.requests.isEmpty());
    } else {
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.at(0).text, QStringLiteral("При сохранении раздела из файла будет потеряно:\n") + told);
    }
    editor->close();
}

// Builds the editor by hand instead of through openEditor(), so that show() is the first thing to
// meet the broken file. The recorder is attached before show(), since the box comes up in the
// course of showing.
void TestEditors::shownOnAMalformedFileItCloses()
{
    const QByteArray broken = exampleFile().replace("</POS3>", "</POS4>");
    QVERIFY(writeAll(m_fields, broken));
    std::unique_ptr<SectionEditor> editor(sectionWindow(Section::Additional).createEditor(nullptr));
    MessageRecorder messages(editor.get());
    editor->setFilePath(m_fields);
    editor->show();
    // The editor may close only once events are processed, so the test runs the event loop until
    // it is hidden or the default time-out passes.
    QVERIFY(QTest::qWaitFor([&] { return !editor->isVisible(); }));
    QCOMPARE(messages.requests.size(), 1);
    QCOMPARE(messages.requests.at(0).text,
             QStringLiteral("Ошибка в файле %1\nСтрока 20, столбец 1: закрывающий тег не соответствует открывающему.")
                     .arg(QDir::toNativeSeparators(m_fields)));
    QCOMPARE(messages.requests.at(0).icon, MessageIcon::Exclamation);
    QVERIFY(!editor->isListed());
    QCOMPARE(editor->findChild<ReportView *>()->model()->rowCount(), 0);
    QCOMPARE(readAll(m_fields), broken);
}

void TestEditors::zeroByteIsNamedWithItsPlace_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("told"); // the editor's load error, or what opening tells

    const QString path = QStringLiteral("Ошибка в файле %1\n");
    QTest::newRow("in an element's tag") << exampleFile().first(74) + QByteArray("\0tail", 5)
        << path + QStringLiteral("Текст обрывает нулевой байт в строке 3, столбец 3.");
    QTest::newRow("in a value") << exampleFile().first(106) + QByteArray("\0tail", 5)
        << path + QStringLiteral("Текст обрывает нулевой байт в строке 5, столбец 7.");
    QTest::newRow("behind the root") << exampleFile() + QByteArray("\0<!-- x -->", 11)
        << QStringLiteral("При сохранении раздела из файла будет потеряно:\n– текст за нулевым байтом: строка 22, столбец 1");
    QTest::newRow("behind a break of its own") << exampleFile().replace("</POS3>", "</POS4>") + QByteArray("\0tail", 5)
        << path + QStringLiteral("Строка 20, столбец 1: закрывающий тег не соответствует открывающему.");
    QTest::newRow("UTF-8 declared over code page 1251 bytes") << exampleFile().replace("windows-1251", "UTF-8")
        << path + QStringLiteral("Строка 5, столбец 5: байт не в кодировке UTF-8, в которой записан текст.");
}

// Markup that a zero byte cuts off is told as that zero byte, where it stands; so is the text a
// zero byte cuts off behind the root.
void TestEditors::zeroByteIsNamedWithItsPlace()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, told);
    QVERIFY(writeAll(m_fields, bytes));
    MessageRecorder messages;
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Additional, m_fields, &messages));
    // openEditor() succeeds in both cases. If the markup is cut, the editor stays hidden with the
    // reason in loadError() and shows no box of its own; if the root is complete, it opens and
    // tells the loss in a box. The expected text decides which case is right, since the two begin
    // differently, and only the first has a %1 for the path.
    if (!editor->isVisible()) {
        QCOMPARE(editor->loadError(), told.arg(QDir::toNativeSeparators(m_fields)));
        QCOMPARE(messages.requests.size(), 0);
    } else {
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.at(0).text, told);
        editor->close();
    }
    QCOMPARE(readAll(m_fields), bytes);
}

void TestEditors::focusStartsOnExit()
{
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::MainForm, m_fields));
    auto *exit = editor->findChild<QPushButton *>(QStringLiteral("exitButton"));
    // focusWidget() names the child that will get the focus even while the window is inactive, so
    // this holds before activation. The state flags further down need a window that is really
    // active.
    QCOMPARE(editor->focusWidget(), exit);
    // Drawn as the styles draw a focus that the keyboard may act on, before any key was pressed.
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    // initFrom() takes the flags from the widget and its window just as painting does, so this
    // checks the focus frame without comparing pixels.
    QStyleOptionButton drawn;
    drawn.initFrom(exit);
    QVERIFY(drawn.state.testFlag(QStyle::State_HasFocus));
    QVERIFY(drawn.state.testFlag(QStyle::State_KeyboardFocusChange));
    // Tab follows the template: "Выход", "Запомнить", the list, "Добавить", "Удалить", round again.
    const QStringList order{QStringLiteral("saveButton"), QStringLiteral("fieldList"),
                            QStringLiteral("addButton"), QStringLiteral("deleteButton"),
                            QStringLiteral("exitButton")};
    for (const QString &next : order) {
        // The key goes to whatever has the focus at that moment, so each step starts from the last
        // one. Five presses pass all five controls and end on "Выход", where they began.
        QTest::keyClick(editor->focusWidget(), Qt::Key_Tab);
        QCOMPARE(editor->focusWidget()->objectName(), next);
    }
    editor->close();
}

// The picker gives only a code and a name, so in the main form the new row shows "***" in its
// third column. The last row clicks 1 and then 0: the field still goes below row 0, because the
// first selected row is the topmost one, not the one clicked first.
void TestEditors::addPutsFieldBelowFirstSelectedRow_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QList<int>>("clicked"); // rows clicked, the later ones with Ctrl
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no selection: at the end")
            << Section::MainForm << QList<int>{}
            << QStringList{QStringLiteral("Number3|Сумма|Нет"), QStringLiteral("Text4|***|Да"),
                           QStringLiteral("Text3|Имя|***")};
    QTest::newRow("first row selected")
            << Section::MainForm << QList<int>{0}
            << QStringList{QStringLiteral("Number3|Сумма|Нет"), QStringLiteral("Text3|Имя|***"),
                           QStringLiteral("Text4|***|Да")};
    QTest::newRow("last row selected")
            << Section::MainForm << QList<int>{1}
            << QStringList{QStringLiteral("Number3|Сумма|Нет"), QStringLiteral("Text4|***|Да"),
                           QStringLiteral("Text3|Имя|***")};
    QTest::newRow("two selected: below the first")
            << Section::Journal << QList<int>{1, 0}
            << QStringList{QStringLiteral("Text1|Фамилия"), QStringLiteral("Text3|Имя"),
                           QStringLiteral("Date2|Дата & время")};
}

void TestEditors::addPutsFieldBelowFirstSelectedRow()
{
    QFETCH(Section, section);
    QFETCH(QList<int>, clicked);
    QFETCH(QStringList, expected);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openEditor(editor, section, m_fields));
    auto *list = editor->findChild<ReportView *>();
    // The first click goes without a modifier and starts a new selection; each later one holds
    // Ctrl to add to it.
    for (int i = 0; i < clicked.size(); ++i)
        clickRow(list, clicked.at(i), 1, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    // Without a selection this is -1, and it must still be -1 after the field is added. With one,
    // the new row goes below the first selected row, so that row's number does not change.
    const int selectedBefore = list->firstSelectedRow();

    QVERIFY(addThroughPicker(editor.get(), QStringLiteral("Text3"), QStringLiteral("Имя")));

    QCOMPARE(listTexts(list), expected);
    QCOMPARE(rowTexts(editor->document()->rows(), list->model()->columnCount()), expected);
    QCOMPARE(list->firstSelectedRow(), selectedBefore); // the new row is not selected

    // The file gets the fields in the order shown.
    MessageRecorder messages(editor.get());
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    QVERIFY(messages.requests.isEmpty());
    const QByteArray written = readAll(m_dir->filePath(QStringLiteral("Config.xml")));
    // Only the edited section may differ from the example; the other two must come through the
    // save unchanged.
    if (section == Section::MainForm)
        QCOMPARE(written, configDocument(exampleJournal(), values(expected), exampleAdditional()));
    else
        QCOMPARE(written, configDocument(values(expected), exampleMainForm(), exampleAdditional()));
}

void TestEditors::addWithoutCodeAddsNothing_data()
{
    QTest::addColumn<QString>("closeWith"); // the picker's button, or a key

    QTest::newRow("Выход") << QStringLiteral("exitButton");
    QTest::newRow("Выбрать with an empty code") << QStringLiteral("chooseButton");
    QTest::newRow("Escape") << QStringLiteral("Escape");
    QTest::newRow("Enter in the name box with an empty code") << QStringLiteral("Enter");
}

void TestEditors::addWithoutCodeAddsNothing()
{
    QFETCH(QString, closeWith);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openEditor(editor, Section::MainForm, m_fields));
    const QStringList before = listTexts(editor->findChild<ReportView *>());
    // The handler has to be in place before the click on the add button, because that click brings
    // up the picker and the result is checked right after it returns.
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        auto *name = modal->findChild<QLineEdit *>(QStringLiteral("nameBox"));
        typeText(name, QStringLiteral("Имя"));
        // The name is filled in each time, so a missing name is not what prevents the field. For
        // "Выход" and Escape the code is filled in too, and only leaving the picker keeps the
        // field out; for the other two the empty code does.
        if (closeWith != QLatin1String("chooseButton") && closeWith != QLatin1String("Enter"))
            typeText(modal->findChild<QComboBox *>()->lineEdit(), QStringLiteral("Text3"));
        if (closeWith == QLatin1String("Escape"))
            QTest::keyClick(name, Qt::Key_Escape);
        else if (closeWith == QLatin1String("Enter"))
            QTest::keyClick(name, Qt::Key_Return);
        else
            QTest::mouseClick(modal->findChild<QPushButton *>(closeWith), Qt::LeftButton);
        // This returns only from the handler, but the failure is still recorded for the test.
        QVERIFY(!modal->isVisible());
    });
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("addButton")), Qt::LeftButton);
    // Without this check the test would pass if the picker never came up, as nothing would have
    // been added then either.
    QVERIFY(driver.done());
    QCOMPARE(listTexts(editor->findChild<ReportView *>()), before);
    QCOMPARE(editor->document()->rows().size(), before.size());
    QVERIFY(!editor->document()->isModified());
    editor->close();
}

void TestEditors::deleteRemovesTheClickedRow_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<QStringList>("remaining");

    // Two fields share the data code Text1: the one clicked goes, not the first of that code.
    QTest::newRow("second of two equal codes")
            << 1 << MessageAnswer::Ok
            << QStringList{QStringLiteral("Text1|один|Да"), QStringLiteral("Date|три|Нет")};
    QTest::newRow("first of two equal codes")
            << 0 << MessageAnswer::Ok
            << QStringList{QStringLiteral("Text1|два|***"), QStringLiteral("Date|три|Нет")};
    QTest::newRow("cancelled")
            << 1 << MessageAnswer::Cancel
            << QStringList{QStringLiteral("Text1|один|Да"), QStringLiteral("Text1|два|***"),
                           QStringLiteral("Date|три|Нет")};
}

void TestEditors::deleteRemovesTheClickedRow()
{
    QFETCH(int, clicked);
    QFETCH(MessageAnswer, answer);
    QFETCH(QStringList, remaining);

    // Three values for each field, in the order of the columns: code, name and the last column.
    // This is the flat form that configDocument() takes.
    const QStringList mainForm{QStringLiteral("Text1"), QStringLiteral("один"), QStringLiteral("Да"),
                               QStringLiteral("Text1"), QStringLiteral("два"), QStringLiteral("***"),
                               QStringLiteral("Date"), QStringLiteral("три"), QStringLiteral("Нет")};
    QVERIFY(writeAll(m_fields, configDocument(exampleJournal(), mainForm, exampleAdditional())));

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openEditor(editor, Section::MainForm, m_fields));
    auto *list = editor->findChild<ReportView *>();
    clickRow(list, clicked, 2);
    MessageRecorder messages(editor.get());
    messages.answers = {answer};
    auto *deleteButton = editor->findChild<QPushButton *>(QStringLiteral("deleteButton"));
    QTest::mouseClick(deleteButton, Qt::LeftButton);

    // The question names only the data code, so it reads the same for both Text1 rows. Which of
    // them went can be told from the remaining rows alone.
    QCOMPARE(messages.requests.size(), 1);
    // Refers into the recorder's list, so it is used up before the second press, which may add a
    // request and move the elements.
    const MessageRequest &question = messages.requests.at(0);
    QCOMPARE(question.text, QStringLiteral("Удалить выбранный файл: Text1?"));
    QCOMPARE(question.caption, QStringLiteral("Сообщение"));
    QCOMPARE(question.icon, MessageIcon::Question);
    QCOMPARE(question.buttons, MessageButtons::OkCancel);
    QCOMPARE(question.owner, editor.get());
    QCOMPARE(listTexts(list), remaining);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), remaining);

    // Cancelled, the row stays selected and a second press asks again; deleted, nothing is
    // selected and a second press does nothing.
    const bool cancelled = answer == MessageAnswer::Cancel;
    // Taken only if the second press asks. After a deletion there is no selection and no question,
    // so the count stays at 1; after a cancel it becomes 2.
    messages.answers = {MessageAnswer::Cancel};
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    QCOMPARE(messages.requests.size(), cancelled ? 2 : 1);
    QCOMPARE(listTexts(list), remaining);
    QCOMPARE(editor->document()->isModified(), !cancelled);
    // A deletion leaves the document modified, so closing asks about it; this answer lets the
    // editor go without a save. After a cancel nothing has changed and the answer is not needed.
    messages.answers = {MessageAnswer::No};
    editor->close();
}

void TestEditors::deleteNeedsASelection_data()
{
    QTest::addColumn<QString>("before");

    QTest::newRow("nothing selected since the editor opened") << QStringLiteral("nothing");
    QTest::newRow("click on empty space") << QStringLiteral("empty space");
    QTest::newRow("selection cleared after the click") << QStringLiteral("cleared");
}

// Two of the cases select a row first and then lose the selection again. They show that the button
// goes by the selection at the time of the press and not by the last row clicked.
void TestEditors::deleteNeedsASelection()
{
    QFETCH(QString, before);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openEditor(editor, Section::Journal, m_fields));
    auto *list = editor->findChild<ReportView *>();
    if (before == QLatin1String("empty space")) {
        clickRow(list, 0);
        // Five pixels above the bottom edge is below the two rows, so the click meets no item. The
        // check after it makes sure that it really cleared the selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(10, list->viewport()->height() - 5));
        QCOMPARE(list->firstSelectedRow(), -1);
    } else if (before == QLatin1String("cleared")) {
        clickRow(list, 0);
        list->clearSelection();
    }
    MessageRecorder messages(editor.get());
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("deleteButton")), Qt::LeftButton);
    QVERIFY(messages.requests.isEmpty());
    QCOMPARE(list->model()->rowCount(), 2);
    QVERIFY(!editor->document()->isModified());
    editor->close();
}

// Deleting the first field drops its values from the flat list: three in the main form, hence
// mid(3), two in the journal, hence mid(2). The additional section has one field, so nothing
// remains of it. The unchanged rows require a save to give back the example byte for byte.
void TestEditors::saveWritesWhatTheListShows_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<bool>("deleteFirst");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("main form unchanged") << Section::MainForm << false << exampleFile();
    QTest::newRow("journal unchanged") << Section::Journal << false << exampleFile();
    QTest::newRow("additional unchanged") << Section::Additional << false << exampleFile();
    QTest::newRow("main form, first deleted")
            << Section::MainForm << true
            << configDocument(exampleJournal(), exampleMainForm().mid(3), exampleAdditional());
    QTest::newRow("journal, first deleted")
            << Section::Journal << true
            << configDocument(exampleJournal().mid(2), exampleMainForm(), exampleAdditional());
    QTest::newRow("additional, only field deleted")
            << Section::Additional << true << configDocument(exampleJournal(), exampleMainForm(), {});
}

void TestEditors::saveWritesWhatTheListShows()
{
    QFETCH(Section, section);
    QFETCH(bool, deleteFirst);
    QFETCH(QByteArray, expected);

    // The editor reads a file in another folder than the current one; Config.xml goes beside it.
    CurrentTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("fields.xml"));
    QVERIFY(writeAll(path, exampleFile()));
    QDir::setCurrent(m_dir->path());

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openEditor(editor, section, path));
    MessageRecorder messages(editor.get());
    if (deleteFirst) {
        clickRow(editor->findChild<ReportView *>(), 0);
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("deleteButton")), Qt::LeftButton);
    }
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);

    // The one box is the question before deleting. No answer was set for it, so the deletion rests
    // on the recorder's default answer. The save asks nothing, as there is no Config.xml beside
    // the source yet.
    QCOMPARE(messages.requests.size(), deleteFirst ? 1 : 0);
    QCOMPARE(readAll(source.filePath(QStringLiteral("Config.xml"))), expected);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Config.xml"))));
    QCOMPARE(readAll(path), exampleFile());
    // A successful save closes the editor by itself and reports it in three ways: the dialog
    // result, saved() and the path written, which is absolute and uses the system's separators.
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    QCOMPARE(editor->saved(), true);
    QCOMPARE(editor->writtenPath(),
             QDir::toNativeSeparators(QDir(source.path()).absoluteFilePath(QStringLiteral("Config.xml"))));
    QVERIFY(!editor->document()->isModified());
}

void TestEditors::failedSaveKeepsEditorAndRows_data()
{
    QTest::addColumn<SaveStep>("failingStep");

    QTest::newRow("cannot create") << SaveStep::Create;
    QTest::newRow("cannot write") << SaveStep::Write;
    QTest::newRow("cannot flush") << SaveStep::Flush;
    QTest::newRow("cannot close") << SaveStep::Close;
    QTest::newRow("cannot replace") << SaveStep::Commit;
}

// Whichever step fails, the old Config.xml must keep its bytes and the editor must stay open with
// its rows. The field added beforehand makes the rows differ from the source, so going back to the
// file's rows would show up as well.
void TestEditors::failedSaveKeepsEditorAndRows()
{
    QFETCH(SaveStep, failingStep);

    const QByteArray old("old bytes");
    const QString config = m_dir->filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, old));
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::MainForm, m_fields));
    QVERIFY(addThroughPicker(editor.get(), QStringLiteral("Text3"), QString()));
    const QStringList rows = listTexts(editor->findChild<ReportView *>());
    // The function is asked about each step of the save and answers true for the one that is to
    // fail, so the failure comes at a chosen place without a full or read-only disk.
    editor->setSaveOptions(SaveOptions{[failingStep](SaveStep step) { return step == failingStep; }});

    // Config.xml is not the file read: the save asks before replacing it.
    MessageRecorder messages(editor.get());
    messages.answers = {MessageAnswer::Yes};
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);

    // First the question whether to replace Config.xml, answered with Yes, then the failure. Only
    // the second is an error box, so the details are checked at index 1.
    QCOMPARE(messages.requests.size(), 2);
    QCOMPARE(messages.requests.at(0).text, QStringLiteral("Заменить существующий файл?"));
    QCOMPARE(messages.requests.at(1).text, QStringLiteral("Couldn't create the file!"));
    QCOMPARE(messages.requests.at(1).caption, QStringLiteral("orvanta"));
    QCOMPARE(messages.requests.at(1).icon, MessageIcon::Exclamation);
    QCOMPARE(messages.requests.at(1).owner, editor.get());
    QCOMPARE(messages.requests.at(1).informativeText,
             QDir::toNativeSeparators(config) + QStringLiteral("\nСистема сообщила об ошибке. injected failure"));
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->saved(), false);
    QCOMPARE(listTexts(editor->findChild<ReportView *>()), rows);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), rows);
    QCOMPARE(readAll(config), old);

    // Once the obstacle is gone, the same editor saves its rows.
    editor->setSaveOptions({});
    // The failed save left Config.xml in place, so the next one asks again and needs its own
    // answer.
    messages.answers = {MessageAnswer::Yes};
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    QCOMPARE(editor->saved(), true);
    QCOMPARE(readAll(config), configDocument(exampleJournal(), values(rows), exampleAdditional()));
}

// The new file stands, but its folder could not be written to the disk: the save is done, and the
// user is told that a power loss may bring the old file back.
void TestEditors::folderNotSyncedIsTold()
{
    const QString config = m_dir->filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, "old bytes"));
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::MainForm, m_fields));
    QVERIFY(addThroughPicker(editor.get(), QStringLiteral("Text3"), QString()));
    const QStringList rows = listTexts(editor->findChild<ReportView *>());
    // Syncing the folder comes after the new file has taken the old one's place. That is why this
    // failure ends in a finished save with a warning, while the steps in the test above end in a
    // save that did not happen.
    editor->setSaveOptions(SaveOptions{[](SaveStep step) { return step == SaveStep::SyncFolder; }});

    MessageRecorder messages(editor.get());
    messages.answers = {MessageAnswer::Yes};
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);

    QCOMPARE(messages.requests.size(), 2);
    QCOMPARE(messages.requests.at(1).text, QStringLiteral("Файл записан, но его папку не удалось записать на диск: "
                                                          "при сбое питания может вернуться прежний файл."));
    QCOMPARE(messages.requests.at(1).icon, MessageIcon::Exclamation);
    // Only the path and the line break are compared, and the rest of the text is left open. If the
    // check fails, the whole text is printed.
    QVERIFY2(messages.requests.at(1).informativeText.startsWith(QDir::toNativeSeparators(config) + u'\n'),
             qPrintable(messages.requests.at(1).informativeText));
    QCOMPARE(editor->saved(), true);
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(readAll(config), configDocument(exampleJournal(), values(rows), exampleAdditional()));
}

// The rows with "Выход" cover each section; the other ways of closing are tried on one section
// each.
void TestEditors::closingWithoutSaving_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("closeWith");

    QTest::newRow("main form, Выход") << Section::MainForm << QStringLiteral("exit");
    QTest::newRow("journal, Выход") << Section::Journal << QStringLiteral("exit");
    QTest::newRow("additional, Выход") << Section::Additional << QStringLiteral("exit");
    QTest::newRow("main form, Escape") << Section::MainForm << QStringLiteral("escape");
    QTest::newRow("main form, close box") << Section::MainForm << QStringLiteral("close");
#ifndef Q_OS_WIN // where the system itself turns Alt+F4 into the close box
    QTest::newRow("journal, Alt+F4") << Section::Journal << QStringLiteral("alt f4");
#endif
}

void TestEditors::closingWithoutSaving()
{
    QFETCH(Section, section);
    QFETCH(QString, closeWith);

    std::unique_ptr<SectionEditor> editor;

    QVERIFY(openEditor(editor, section, m_fields));
    auto *list = editor->findChild<ReportView *>();
    // Selecting a row is not a change, so the editor must still close without a question. The keys
    // below go to the list and not to the window, as they would after a real click, so they have
    // to get past the list to close the editor.
    clickRow(list, 0);
    MessageRecorder messages(editor.get());
    if (closeWith == QLatin1String("exit")) {
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
    } else if (closeWith == QLatin1String("escape")) {
        QTest::keyClick(list, Qt::Key_Escape);
    } else if (closeWith == QLatin1String("close")) {
        editor->close();
    } else {
        QTest::keyClick(list, Qt::Key_F4, Qt::AltModifier);
    }
    // Without changes there is nothing to ask about.
    QVERIFY(!editor->isVisible());
    // Each way out has to end in the same result: rejected, nothing saved, no box, no Config.xml
    // and the source untouched.
    QCOMPARE(editor->result(), int(QDialog::Rejected));
    QCOMPARE(editor->saved(), false);
    QVERIFY(messages.requests.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Config.xml"))));
    QCOMPARE(readAll(m_fields), exampleFile());
}

// The class with Q_OBJECT is defined in this .cpp file and not in a header, so the code moc
// generates for it is included below. Without it the class's meta-object would be undefined at
// link time.
QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
