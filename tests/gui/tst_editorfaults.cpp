// The editor's side of a failed save and of bad input, with the real message boxes answered as
// they open: the user is told, the rows stay to be saved again, nothing hangs.

#include "editordriver.h"
#include "guitest.h"
#include "../badinput.h"
#include "../savefault.h"
#include "../testutil.h"

#include "configurationfile.h"
#include "configurationsave.h"
#include "private/saveconfiguration.h"
#include "filemessages.h"
#include "reportview.h"
#include "sectiondocument.h"
#include "sectionwindows.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

Q_DECLARE_METATYPE(orvanta::test::Fault)
Q_DECLARE_METATYPE(orvanta::test::Input)

namespace {

// What a message box showed before it was answered with OK.
struct ShownBox
{
    QString text, informativeText, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *owner = nullptr;
};

ModalDriver::Action answerBox(QList<ShownBox> *shown)
{
    return [shown](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY2(box, modal->metaObject()->className());
        shown->append({readText(box->text()), readText(box->informativeText()), box->windowTitle(), box->icon(), box->parentWidget()});
        QAbstractButton *yes = box->button(QMessageBox::Yes);
        QTest::mouseClick(yes ? yes : box->button(QMessageBox::Ok), Qt::LeftButton);
    };
}

// The current directory for as long as the object lives.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const QString &path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(m_previous); }
    CurrentDirectory(const CurrentDirectory &) = delete;
    CurrentDirectory &operator=(const CurrentDirectory &) = delete;

private:
    QString m_previous;
};

} // namespace

class TestEditorFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void failedSave_data();
    void failedSave();
    void badInput_data();
    void badInput();
    void openingBoxesComeOverTheEditor();
    void sourceBrokenAfterOpeningSavesNothing();
};

void TestEditorFaults::initTestCase()
{
    enterPrivateMountNamespace(); // without it the mounts are made, and undone, in the machine's
}

void TestEditorFaults::cleanup()
{
    QVERIFY(visibleTopLevels().isEmpty());
}

void TestEditorFaults::failedSave_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason"); // the Russian words the reason starts with
    QTest::addColumn<QString>("orReason"); // where the system makes the fault another way

    // A read-only folder is a read-only mount for root, a folder without rights for others.
    const struct { const char *name; Fault fault; const char *reason; const char *orReason = ""; } faults[] = {
        {"create injected", Fault::InjectedCreate, "Система сообщила об ошибке. injected failure"},
        {"write injected", Fault::InjectedWrite, "Система сообщила об ошибке. injected failure"},
        {"flush injected", Fault::InjectedFlush, "Система сообщила об ошибке. injected failure"},
        {"commit injected", Fault::InjectedCommit, "Система сообщила об ошибке. injected failure"},
        {"read-only folder", Fault::ReadOnlyFolder, "Нет прав на этот файл или его папку.",
         "Файл или его диск только для чтения."},
        {"full file system", Fault::FullFileSystem, "На диске не хватает места."},
        {"full file system, large text", Fault::FullFileSystemLargeText, "На диске не хватает места."},
        {"immutable Config.xml", Fault::ImmutableFile, "Нет прав на этот файл или его папку."},
        {"Config.xml is a folder", Fault::FolderAsTarget, "На месте файла стоит папка или устройство, а не файл."},
        {"held open without sharing", Fault::HeldOpen, "Файл открыт другой программой, и она не даёт его заменить."},
        {"held open, sharing reading", Fault::HeldOpenSharingRead,
         "Файл открыт другой программой, и она не даёт его заменить."},
        {"read-only attribute", Fault::ReadOnlyAttribute, "Файл или его диск только для чтения."},
    };
    for (const auto &f : faults)
        QTest::newRow(f.name) << f.fault << QString::fromUtf8(f.reason) << QString::fromUtf8(f.orReason);
}

// The editor is opened on Config.xml in the current directory, the file its save replaces.
void TestEditorFaults::failedSave()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    QFETCH(QString, orReason);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(folder));
    const QByteArray old = fault == Fault::FullFileSystemLargeText ? largeConfiguration() : exampleFile();
    const QString config = folder + QStringLiteral("/Config.xml");
    // Opened before the fault, as a file that another program takes hold of later.
    QVERIFY(writeAll(config, old));
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::MainForm, config));
    FaultyFolder faulty;
    switch (faulty.arrange(fault, base.path(), folder, old)) {
    case FaultyFolder::Arranged: break;
    case FaultyFolder::Refused: QSKIP(qPrintable(faulty.message()));
    case FaultyFolder::Broken: QFAIL(qPrintable(faulty.message()));
    }
    if (faulty.asNobody())
        QSKIP("the fault here needs another user, and the editor runs as this one");
    // The editor's save takes no options: its faults are the process's for this test.
    editor->setSaveOptions(faulty.options());
    // Entered after the mount, so that the current directory is the mounted one.
    const CurrentDirectory current(folder);

    QVERIFY(addThroughPicker(editor.get(), QStringLiteral("Text9"), QString::fromUtf8("Новое")));
    auto *list = editor->findChild<ReportView *>();
    const QStringList rows = listTexts(list);
    QVERIFY(rows.contains(QString::fromUtf8("Text9|Новое|***")));

    // A folder in place of the file read is refused as a target before it is read; the file read,
    // held open, cannot be read again, and the save stops before writing, as the other sections
    // would be lost. Either way the box tells the system's reason below the path.
    QList<ShownBox> shown;
    {
        ModalDriver driver;
        driver.onNext(answerBox(&shown));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(driver.done());
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QStringLiteral("Couldn't create the file!"));
    QCOMPARE(shown.at(0).icon, QMessageBox::Warning);
    QCOMPARE(shown.at(0).owner, editor.get());
    QVERIFY(!shown.at(0).title.isEmpty());

    QVERIFY(editor->isVisible());
    QCOMPARE(editor->saved(), false);
    QCOMPARE(listTexts(list), rows);
    QCOMPARE(rowTexts(editor->document()->rows(), 3), rows);
    QCOMPARE(folderEntries(folder), faulty.entries());

    // Below the text: where it tried to write, and why it could not, as the save itself says.
    const SaveResult again = saveConfiguration(Section::MainForm, editor->document()->rows(), config, config, {},
                                               faulty.options());
    QVERIFY(!again.saved);
    QVERIFY(!again.errorString.isEmpty());
    const QString where = QDir::toNativeSeparators(config) + u'\n';
    QVERIFY2(shown.at(0).informativeText.startsWith(where + reason)
                     || (!orReason.isEmpty() && shown.at(0).informativeText.startsWith(where + orReason)),
             qPrintable(shown.at(0).informativeText));
    QCOMPARE(shown.at(0).informativeText, where + saveFailureReason(again));
    // The system's own words follow where it gave them.
    if (!again.systemError.isEmpty())
        QVERIFY(shown.at(0).informativeText.endsWith(again.systemError));

    // Once the cause is gone, the old bytes are there and the same editor saves the same rows,
    // without a word.
    faulty.lift();
    editor->setSaveOptions({});
    QCOMPARE(readAll(config), old);
    shown.clear();
    {
        ModalDriver driver;
        driver.onNext(answerBox(&shown));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(!driver.done());
    }
    QVERIFY(shown.isEmpty());
    QCOMPARE(editor->saved(), true);
    QVERIFY(!editor->isVisible());
    QCOMPARE(rowTexts(ConfigurationFile::load(config).listedFields(Section::MainForm), 3), rows);
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("Config.xml")});
}

void TestEditorFaults::badInput_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<Section>("section");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("cutShort"); // "Error file" is shown on opening and on saving
    QTest::addColumn<QString>("error");  // not well-formed or not a file: the editor does not open
    QTest::addColumn<QString>("lost");   // the line of the box on opening that tells what a save loses

    const QStringList none;
    const QStringList journalField{QStringLiteral("Text1|n")};
    // What stands there instead of a file is told, and no editor opens on it.
    QTest::newRow("folder") << Input::Folder << Section::Journal << none << false
                            << QStringLiteral(" — это папка, а не файл.") << QString();
    QTest::newRow("fifo") << Input::Fifo << Section::Journal << none << false
                          << QStringLiteral(" — это именованный канал, а не файл.") << QString();
    QTest::newRow("device") << Input::Device << Section::Journal << none << false
                            << QStringLiteral(" — это устройство, а не файл.") << QString();
    QTest::newRow("0-byte file") << Input::EmptyFile << Section::Journal << none << false << QString() << QString();
    QTest::newRow("all zero bytes") << Input::ZeroBytes << Section::Journal << none << true << QString() << QString();
    QTest::newRow("200 MB unclosed element") << Input::UnclosedElement << Section::Journal << none << false
                                             << QStringLiteral("элемент не закрыт до конца файла.") << QString();
    QTest::newRow("100000 levels") << Input::DeepNesting << Section::Journal << journalField << false << QString()
        << QStringLiteral("– элементы, которые не записываются: <x> (строка 2)");
    QTest::newRow("100000 levels unclosed") << Input::DeepNestingUnclosed << Section::Journal << none << false
                                            << QStringLiteral("элемент не закрыт до конца файла.") << QString();
    QTest::newRow("element name of 1 MB") << Input::LongElementName << Section::Journal << journalField << false << QString()
        << QStringLiteral("– элементы, которые не записываются: <%1…> (строка 2)").arg(QString(80, u'N'));
    QTest::newRow("sparse file of 3 GB") << Input::Sparse3GB << Section::Journal << none << false << QString() << QString();
    QTest::newRow("path of 1 MB") << Input::LongPath << Section::Journal << none << false << QString() << QString();
    QTest::newRow("field name of 1 MB") << Input::LongFieldName << Section::Additional
                                        << QStringList{QStringLiteral("Number1|") + QString(kLongName, u'n')}
                                        << false << QString() << QString();
}

// Opening lists what the input holds, or nothing; saving then writes those rows.
void TestEditorFaults::badInput()
{
    QFETCH(Input, input);
    QFETCH(Section, section);
    QFETCH(QStringList, listed);
    QFETCH(bool, cutShort);
    QFETCH(QString, error);
    QFETCH(QString, lost);

    ORVANTA_SKIP_WITHOUT_INPUT(input);
    CurrentTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeInput(input, dir.path());
    QVERIFY(!path.isEmpty());
    if (!error.isEmpty()) {
        std::unique_ptr<SectionEditor> editor;
        QVERIFY(openEditor(editor, section, path));
        QVERIFY(!editor->isVisible());
        QVERIFY2(editor->loadError().endsWith(error), qPrintable(editor->loadError()));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Config.xml"))));
        return;
    }

    QList<ShownBox> shown;
    QList<ShownBox> losses;
    std::unique_ptr<SectionEditor> editor;
    {
        ModalDriver driver;
        if (cutShort)
            driver.onNext(answerBox(&shown));
        if (!lost.isEmpty())
            driver.onNext(answerBox(&losses));
        QVERIFY(openEditor(editor, section, path));
        QVERIFY(driver.done());
    }
    QCOMPARE(losses.size(), lost.isEmpty() ? 0 : 1);
    if (!lost.isEmpty())
        QCOMPARE(losses.at(0).text.section(u'\n', 1), lost);
    QCOMPARE(listTexts(editor->findChild<ReportView *>()), listed);
    // As the main window hands it: here also for a device, beside which nothing is to be written.
    editor->setSaveFolder(dir.path());
    {
        ModalDriver driver;
        if (cutShort)
            driver.onNext(answerBox(&shown));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(driver.done());
    }
    QCOMPARE(shown.size(), cutShort ? 2 : 0);
    for (const ShownBox &box : shown) {
        QCOMPARE(box.title, QStringLiteral("Error file"));
        QCOMPARE(box.text, QStringLiteral("Текст обрывает нулевой байт в строке 1, столбец 1: файл прочитан до него."));
    }
    QCOMPARE(editor->saved(), true);
    const ConfigurationFile saved = ConfigurationFile::load(dir.filePath(QStringLiteral("Config.xml")));
    QVERIFY(saved.isReadable());
    QCOMPARE(rowTexts(saved.listedFields(section), sectionFormat(section).valuesPerField), listed);
}

// "Error file" and then what a save would lose come once the editor is on screen, centred over
// it, and only then are the rows listed.
void TestEditorFaults::openingBoxesComeOverTheEditor()
{
    CurrentTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fields.xml"));
    // Zeros cut the text short, and a save loses the comment: two facts, two boxes.
    QVERIFY(writeAll(path, QByteArray(exampleFile()).replace("</ZIRErire>", "<!-- x --></ZIRErire>")
                                   + QByteArray(801, '\0')));

    std::unique_ptr<SectionEditor> editor(sectionWindow(Section::MainForm).createEditor(nullptr));
    editor->setFilePath(path);
    QVERIFY(editor->load());
    QStringList order;
    const auto seen = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        order << box->windowTitle();
        QCOMPARE(box->parentWidget(), editor.get());
        // The window itself is on screen, not just about to be.
        QVERIFY(editor->windowHandle() && editor->windowHandle()->isVisible());
        QCOMPARE(editor->findChild<ReportView *>()->model()->rowCount(), 0);
        const QPoint offset = box->frameGeometry().center() - editor->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    };
    ModalDriver driver;
    driver.onNext(seen);
    driver.onNext(seen);
    editor->show();
    QVERIFY(QTest::qWaitFor([&] { return editor->isListed(); }));
    QVERIFY(driver.done());
    QCOMPARE(order, (QStringList{QStringLiteral("Error file"), QStringLiteral("orvanta")}));
    QCOMPARE(editor->findChild<ReportView *>()->model()->rowCount(), 2);
    editor->close();
}

// The file changed between opening and "Запомнить" into one that is not well-formed: once the
// replacing of Config.xml and the change are confirmed, saving over it would lose it, so nothing
// is written and the editor stays with its rows.
void TestEditorFaults::sourceBrokenAfterOpeningSavesNothing()
{
    CurrentTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fields.xml"));
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(path, exampleFile()));
    const QByteArray old = "old Config.xml\r\n";
    QVERIFY(writeAll(config, old));
    std::unique_ptr<SectionEditor> editor;
    QVERIFY(openEditor(editor, Section::Journal, path));
    QVERIFY(editor->isListed());
    const QByteArray broken = exampleFile().replace("</POS2>", "</POS>");
    QVERIFY(writeAll(path, broken));

    QList<ShownBox> shown;
    {
        ModalDriver driver;
        for (int box = 0; box < 3; ++box)
            driver.onNext(answerBox(&shown));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(driver.done());
    }
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0).text, QStringLiteral("Заменить существующий файл?"));
    QVERIFY2(shown.at(1).text.startsWith(QStringLiteral("Файл изменился")), qPrintable(shown.at(1).text));
    QCOMPARE(shown.at(2).text, QStringLiteral("Ошибка в файле %1\nСтрока 16, столбец 1: закрывающий тег не "
                                              "соответствует открывающему.")
                                       .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(shown.at(2).title, QStringLiteral("orvanta"));
    QCOMPARE(shown.at(2).icon, QMessageBox::Warning);
    QCOMPARE(shown.at(2).owner, editor.get());
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->saved(), false);
    QCOMPARE(listTexts(editor->findChild<ReportView *>()),
             (QStringList{QStringLiteral("Text1|Фамилия"), QStringLiteral("Date2|Дата & время")}));
    QCOMPARE(readAll(config), old);
    QCOMPARE(readAll(path), broken);
    editor->close();
}

QTEST_MAIN(TestEditorFaults)
#include "tst_editorfaults.moc"
