/*
 * Drives the main window as a user would: each test clicks, types, drops or starts the program,
 * then checks the path box, the dialogs that came and where Config.xml was written. Qt Test calls
 * init() and cleanup() around each data row, so every row gets a fresh folder holding fields.xml
 * and a fresh window, shared through m_dir and m_window. A dialog runs inside the click that opens
 * it, so a test queues its handler with a ModalDriver first, clicks, and afterwards asks done()
 * whether the handler ran. Checks inside a handler prove nothing if no dialog came, which is why
 * that last question matters. Tests of relative paths also keep the process's current folder apart
 * from the folder the window started in.
 */
#include "guitest.h"
#include "../testutil.h"
#include "../testsystem.h"

#include "commandlineoptions.h"
#include "configurationsave.h"
#include "filesystem.h"
#include "opendialog.h"
#include "mainwindow.h"
#include "reportview.h"
#include "sectioneditor.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// Clicks `button`, has `check` look at the message box that comes and closes it with OK; returns
// how many windows came. Were an editor opened after the box, a second action would close it and
// count it.
int windowsAfterClicking(QPushButton *button, const std::function<void(QMessageBox *)> &check)
{
    // The handlers must be queued before the click, because the click returns only when the
    // dialogs it opened are closed. They capture locals by reference, so the driver has to stay in
    // this function with them.
    ModalDriver driver;
    int modalsSeen = 0;
    // A failed QVERIFY or QCOMPARE in here leaves just the lambda that holds it. Qt Test still
    // records the failure, but the function that clicked carries on.
    driver.onNext([&](QWidget *modal) {
        ++modalsSeen;
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        check(box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // With one message box this handler is never called and the count stays 1; a count of 2 means
    // something opened after the box was closed.
    driver.onNext([&](QWidget *modal) {
        ++modalsSeen;
        qobject_cast<QDialog *>(modal)->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return modalsSeen;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyWithFocusOnPath();
    void tabFollowsTheTemplate();
    void emptyPathOpensNoEditor_data();
    void emptyPathOpensNoEditor();
    void malformedFileOpensNoEditor_data();
    void malformedFileOpensNoEditor();
    void sectionButtonsOpenTheirEditor_data();
    void sectionButtonsOpenTheirEditor();
    void pathAfterEditorCloses_data();
    void pathAfterEditorCloses();
    void openDialogFillsPath_data();
    void openDialogFillsPath();
    void openDialogStartsInDocumentsUntilAFileIsChosen();
    void quotedPathOpensTheFileInside_data();
    void quotedPathOpensTheFileInside();
    void typedPathIsOpenedOrTold_data();
    void typedPathIsOpenedOrTold();
    void systemMenuShowsAbout_data();
    void systemMenuShowsAbout();
    void enterAndEscapeEndTheProgram_data();
    void enterAndEscapeEndTheProgram();
    void programOpensTheFileItIsGiven();
    void commandLineIsParsed_data();
    void commandLineIsParsed();
    void helpAndVersionPrintAndEnd_data();
    void helpAndVersionPrintAndEnd();
    void fileFromOutsideIsOpenedAsWithTheOpenDialog_data();
    void fileFromOutsideIsOpenedAsWithTheOpenDialog();
    void nameNotInTheSystemsEncodingIsRefused_data();
    void nameNotInTheSystemsEncodingIsRefused();

private:
    // Looked up on each call rather than kept, because typedPathIsOpenedOrTold replaces m_window
    // in the middle of a test and a kept pointer would dangle. The lookup depends on the object
    // name; renaming the widget gives null here.
    QLineEdit *pathEdit() const { return m_window->findChild<QLineEdit *>(QStringLiteral("pathEdit")); }
    // `id` is the number at the end of the object name: 1029 finds "sectionButton1029". The data
    // tables pass these numbers in their "button" column.
    QPushButton *sectionButton(int id) const
    {
        return m_window->findChild<QPushButton *>(QStringLiteral("sectionButton%1").arg(id));
    }

    // Declared before the window so that it is destroyed after it, members being destroyed in
    // reverse order; cleanup() keeps the same order by hand.
    std::unique_ptr<CurrentTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
};

// The folder comes before the window because the window takes the current folder at its
// construction as the place relative paths start from. Later changes of the current folder do not
// move it, and several tests rely on that.
void TestMainWindow::init()
{
    m_dir = std::make_unique<CurrentTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("fields.xml")), exampleFile()));
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

// Runs after a failed or skipped row too, so one row's window and files do not reach the next.
void TestMainWindow::cleanup()
{
    m_window.reset();
    m_dir.reset();
    // Asked after the window is gone: whatever is still visible is a dialog or menu that a test
    // left open, and it would disturb the rows that follow.
    QVERIFY(visibleTopLevels().isEmpty());
}

void TestMainWindow::startsEmptyWithFocusOnPath()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Orvanta - Brisvane (V1.0)"));
    QVERIFY(!m_window->windowIcon().isNull());
    QCOMPARE(pathEdit()->text(), QString());
    // focusWidget() is the window's own focus, so the check holds even if the desktop has not made
    // the window active.
    QCOMPARE(m_window->focusWidget(), pathEdit());
    // In a QDialog, Enter presses a default or autoDefault button. With one here, Enter in the
    // path box would click it instead of ending the program, which enterAndEscapeEndTheProgram
    // expects.
    for (QPushButton *button : m_window->findChildren<QPushButton *>())
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
}

// Five steps give six names: five going forward, the last of which is back at pathEdit, then one
// step backward from there, which must wrap round to sectionButton1003.
void TestMainWindow::tabFollowsTheTemplate()
{
    // From the path: "...", "Главная форма", "Журнал", "Дополнительно", round again, and back.
    QCOMPARE(focusAlongTab(m_window.get(), 5),
             (QStringList{QStringLiteral("chooseButton"), QStringLiteral("sectionButton1026"),
                          QStringLiteral("sectionButton1029"), QStringLiteral("sectionButton1003"),
                          QStringLiteral("pathEdit"), QStringLiteral("sectionButton1003")}));
}

// One row for each section button, since each must refuse an empty path on its own.
// malformedFileOpensNoEditor uses the same table.
void TestMainWindow::emptyPathOpensNoEditor_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("Журнал") << 1029;
    QTest::newRow("Главная форма") << 1026;
    QTest::newRow("Дополнительно") << 1003;
}

// init() leaves the path box empty, so the button can be clicked without further preparation.
void TestMainWindow::emptyPathOpensNoEditor()
{
    QFETCH(int, button);

    const int windows = windowsAfterClicking(sectionButton(button), [&](QMessageBox *box) {
        QCOMPARE(box->text(), QStringLiteral("Конфигурационный файл не определен!"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Сообщение"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->parentWidget(), m_window.get());
    });
    QCOMPARE(windows, 1);
    // An editor created but not shown would escape the window count, so the window's children are
    // searched as well.
    QVERIFY(m_window->findChildren<SectionEditor *>().isEmpty());
}

// addColumn and newRow fill the table of the test now being prepared, so calling the other data
// function is enough to copy its rows.
void TestMainWindow::malformedFileOpensNoEditor_data()
{
    emptyPathOpensNoEditor_data();
}

// A file that is not well-formed is told with its place; no editor opens, and nothing changes.
void TestMainWindow::malformedFileOpensNoEditor()
{
    QFETCH(int, button);
    const QString path = m_dir->filePath(QStringLiteral("broken.xml"));
    QVERIFY(writeAll(path, crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<ZIRErire>VudaDov<POS1>",
                                 "<P1>1</P1>", "<P2>Text1<P2>", "</POS1>", "</ZIRErire>"})));
    pathEdit()->setText(path);

    const int windows = windowsAfterClicking(sectionButton(button), [&](QMessageBox *box) {
        QCOMPARE(readText(box->text()), QStringLiteral("Ошибка в файле %1\nСтрока 5, столбец 1: закрывающий тег не соответствует открывающему.")
                                      .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(box->windowTitle(), QStringLiteral("orvanta"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->parentWidget(), m_window.get());
    });
    QCOMPARE(windows, 1);
    QVERIFY(m_window->findChildren<SectionEditor *>().isEmpty());
    // The path stays in the box so that the user can correct the file and click again.
    QCOMPARE(pathEdit()->text(), path);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Config.xml"))));
}

// Ties each button number to the caption and the Section its editor must have, so two buttons
// swapped by mistake fail in both rows.
void TestMainWindow::sectionButtonsOpenTheirEditor_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("section");

    // The enum travels as int, which the table can store and print without a metatype of its own
    // for Section.
    QTest::newRow("Журнал") << 1029 << QStringLiteral("Журнал") << int(Section::Journal);
    QTest::newRow("Главная форма") << 1026 << QStringLiteral("Главная форма") << int(Section::MainForm);
    QTest::newRow("Дополнительно") << 1003 << QStringLiteral("Дополнительно") << int(Section::Additional);
}

void TestMainWindow::sectionButtonsOpenTheirEditor()
{
    QFETCH(int, button);
    QFETCH(QString, caption);
    QFETCH(int, section);

    // A path of spaces is not empty: the editor opens, on a file that does not exist, and its
    // title says so.
    pathEdit()->setText(QStringLiteral("   "));
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        auto *editor = qobject_cast<SectionEditor *>(modal);
        QVERIFY(editor);
        QCOMPARE(int(editor->section()), section);
        QCOMPARE(modal->windowTitle(), caption + QStringLiteral(" — новый файл"));
        QCOMPARE(modal->parentWidget(), m_window.get());
        // No file has this name, so the list must be empty; a row here would mean that some other
        // file had been read.
        QCOMPARE(modal->findChild<ReportView *>()->model()->rowCount(), 0);
        // Escape leaves the editor without saving, and the path must come through unchanged, its
        // spaces not trimmed.
        QTest::keyClick(modal->focusWidget(), Qt::Key_Escape);
    });
    QTest::mouseClick(sectionButton(button), Qt::LeftButton);
    // All checks on the editor sit in the handler. Without this line the test would pass if the
    // click opened nothing at all.
    QVERIFY(driver.done());
    QCOMPARE(m_window->filePath(), QStringLiteral("   "));
    QCOMPARE(pathEdit()->text(), QStringLiteral("   "));
}

// "written" begins with a folder word, start, given or elsewhere, which place() in the test turns
// into a real folder. "closeWith" is save, exit, enter or failed save; the last three must leave
// both the path box and the folders as they were.
void TestMainWindow::pathAfterEditorCloses_data()
{
    QTest::addColumn<QString>("given");    // a file given first, in a folder of its own; empty for none
    QTest::addColumn<QString>("typed");    // then typed into the path box; "elsewhere/" an absolute path there
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<QString>("written");  // where Config.xml is to be; empty when nothing is written

    QTest::newRow("saved, relative to the start folder")
            << QString() << QStringLiteral("fields.xml") << QStringLiteral("save") << QStringLiteral("start/Config.xml");
    // The folder of the typed name counts, not the start folder itself: sub/fields.xml is saved as
    // sub/Config.xml below the start folder.
    QTest::newRow("saved, relative into a folder below")
            << QString() << QStringLiteral("sub/fields.xml") << QStringLiteral("save")
            << QStringLiteral("start/sub/Config.xml");
    QTest::newRow("saved, typed into another folder")
            << QString() << QStringLiteral("elsewhere/my.fields.xml") << QStringLiteral("save")
            << QStringLiteral("elsewhere/Config.xml");
    // A file named fields.xml lies in the start folder too. Because given.xml was opened first,
    // the typed name is taken from its folder, and Config.xml must appear there and not in the
    // start folder.
    QTest::newRow("saved, relative to the file given")
            << QStringLiteral("given.xml") << QStringLiteral("fields.xml") << QStringLiteral("save")
            << QStringLiteral("given/Config.xml");
    QTest::newRow("saved, the file given")
            << QStringLiteral("given.xml") << QString() << QStringLiteral("save") << QStringLiteral("given/Config.xml");
    // Here the file read and the file written are the same one, so the save replaces its own
    // source.
    QTest::newRow("saved over Config.xml")
            << QString() << QStringLiteral("Config.xml") << QStringLiteral("save") << QStringLiteral("start/Config.xml");
    QTest::newRow("Выход") << QString() << QStringLiteral("fields.xml") << QStringLiteral("exit") << QString();
    QTest::newRow("Enter on Выход") << QString() << QStringLiteral("fields.xml") << QStringLiteral("enter") << QString();
    QTest::newRow("save failed") << QString() << QStringLiteral("fields.xml") << QStringLiteral("failed save") << QString();
}

// Config.xml goes beside the file read, however it was named, and never into the process's
// current folder, which is a third one here.
void TestMainWindow::pathAfterEditorCloses()
{
    QFETCH(QString, given);
    QFETCH(QString, typed);
    QFETCH(QString, closeWith);
    QFETCH(QString, written);

    // The order matters: creating a CurrentTemporaryDir makes it the current folder, so `current`
    // has to be the last of the three. m_window was built earlier and still starts from m_dir.
    CurrentTemporaryDir elsewhere;
    CurrentTemporaryDir givenFolder;
    CurrentTemporaryDir current;
    // Splits at the first slash only: "start/sub/Config.xml" gives the folder "start" and the rest
    // "sub/Config.xml", which lies in m_dir. Any other first word than start or given means the
    // elsewhere folder, and an empty name must not be passed.
    const auto place = [&](const QString &name) {
        const qsizetype slash = name.indexOf(u'/');
        const QString folder = name.left(slash);
        const QString rest = name.mid(slash + 1);
        return folder == QLatin1String("start") ? m_dir->filePath(rest)
                : folder == QLatin1String("given") ? givenFolder.filePath(rest)
                                                   : elsewhere.filePath(rest);
    };
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("sub/fields.xml")), exampleFile()));
    QVERIFY(writeAll(elsewhere.filePath(QStringLiteral("my.fields.xml")), exampleFile()));
    // Each folder gets a readable file with the same content, so opening the wrong one would not
    // show in the rows of the list; the place where Config.xml turns up is what tells them apart.
    QVERIFY(writeAll(givenFolder.filePath(QStringLiteral("fields.xml")), exampleFile()));
    QVERIFY(writeAll(givenFolder.filePath(QStringLiteral("given.xml")), exampleFile()));
    // Created for this one row. In other rows a Config.xml lying in the start folder would trip
    // the closing check that none was written there.
    if (typed == QLatin1String("Config.xml"))
        QVERIFY(writeAll(m_dir->filePath(typed), exampleFile()));
    // Has to come before the typing below: openFile sets both the text and the folder that
    // relative names are taken from, while setText then replaces the text alone.
    if (!given.isEmpty())
        m_window->openFile(givenFolder.filePath(given));
    if (typed.startsWith(QLatin1String("elsewhere/")))
        typed = QDir::toNativeSeparators(place(typed));
    if (!typed.isEmpty())
        pathEdit()->setText(typed);
    // Read back from the box instead of using `typed`, which is empty in the row where openFile
    // supplied the text.
    const QString path = pathEdit()->text();
    // The callback answers true for the Commit step alone, which makes the save fail at that step.
    // The row then expects one message, no Config.xml and an unchanged path.
    if (closeWith == QLatin1String("failed save"))
        m_window->setSaveOptions(SaveOptions{[](SaveStep step) { return step == SaveStep::Commit; }});

    // Takes the window's messages in place of real boxes, so the single handler of the driver
    // below is left for the editor.
    MessageRecorder messages(m_window.get());
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        // The rows come once the editor is on screen, which may be after it is active.
        auto *editor = qobject_cast<SectionEditor *>(modal);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitFor([&] { return editor->isListed(); }));
        QCOMPARE(modal->findChild<ReportView *>()->model()->rowCount(), 2);
        if (closeWith == QLatin1String("enter")) {
            // The return matters: Enter has already asked the editor to close, and the clicks
            // below are meant for the other ways of closing.
            QTest::keyClick(modal->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::Key_Return);
            return;
        }
        // Clicked for both "save" and "failed save"; the two differ in the options set above.
        if (closeWith != QLatin1String("exit"))
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        // A successful save closes the editor by itself. After a failed one, or when nothing was
        // to be saved, it is still open and must be closed here, or the click on the section
        // button would not return.
        if (modal->isVisible())
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
    });
    QTest::mouseClick(sectionButton(1026), Qt::LeftButton);
    QVERIFY(driver.done());

    // The window may neither change the process's current folder nor leave anything in it, not
    // even a temporary file.
    QCOMPARE(QDir::current().canonicalPath(), QDir(current.path()).canonicalPath());
    QVERIFY(QDir(current.path()).isEmpty());
    QCOMPARE(messages.requests.size(), closeWith == QLatin1String("failed save") ? 1 : 0);
    if (written.isEmpty()) {
        QCOMPARE(pathEdit()->text(), path);
    } else {
        // After a save the box names the file written, not the one read: my.fields.xml in the
        // elsewhere folder becomes Config.xml in the same folder.
        QCOMPARE(pathEdit()->text(), QDir::toNativeSeparators(place(written)));
        QCOMPARE(m_window->saveFolder(), QFileInfo(place(written)).absolutePath());
        // Nothing was edited, so reading and saving must give back the same bytes.
        QCOMPARE(readAll(place(written)), exampleFile());
    }
    // Checks the top of each folder except the one where the file belongs. For
    // start/sub/Config.xml the folder is m_dir/sub, which equals none of the three, so all three
    // must be without a Config.xml.
    for (const CurrentTemporaryDir *folder : {m_dir.get(), &elsewhere, &givenFolder}) {
        if (written.isEmpty() || QFileInfo(place(written)).absolutePath() != folder->path())
            QVERIFY(!QFile::exists(folder->filePath(QStringLiteral("Config.xml"))));
    }
}

void TestMainWindow::openDialogFillsPath_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestMainWindow::openDialogFillsPath()
{
    QFETCH(bool, confirm);

    CurrentTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("chosen.xml"));
    QVERIFY(writeAll(chosen, exampleFile()));
    // Creating `folder` made it the current one. Going back to m_dir lets the test see later
    // whether the dialog moved the current folder to the chosen file.
    QDir::setCurrent(m_dir->path());
    // A text that neither outcome would produce by itself: it must survive Cancel and be replaced
    // on OK.
    pathEdit()->setText(QStringLiteral("before.xml"));

    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("*.xml"));
        if (confirm) {
            dialog->selectFile(chosen);
            // QFileDialog makes accept() protected, so it is called by name through the
            // meta-object; the virtual call still reaches the file dialog's own version.
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            dialog->reject();
        }
    });
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
    QVERIFY(driver.done());

    // The process's current folder stays; the window's own one follows the choice.
    QCOMPARE(QDir::current().canonicalPath(), QDir(m_dir->path()).canonicalPath());
    if (confirm) {
        QCOMPARE(pathEdit()->text(), QDir::toNativeSeparators(chosen));
        QCOMPARE(QDir(m_window->pathFolder()).canonicalPath(), QDir(folder.path()).canonicalPath());
    } else {
        QCOMPARE(pathEdit()->text(), QStringLiteral("before.xml"));
        QCOMPARE(QDir(m_window->pathFolder()).canonicalPath(), QDir(m_dir->path()).canonicalPath());
    }
}

// Whatever folder the program started in: from a shortcut without a start folder, that is not
// the user's.
void TestMainWindow::openDialogStartsInDocumentsUntilAFileIsChosen()
{
    CurrentTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("chosen.xml"));
    QVERIFY(writeAll(chosen, exampleFile()));
    QDir::setCurrent(m_dir->path());
    // Worked out apart from the window, with the same fallback to the home folder that the dialog
    // is expected to use.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(documents).isDir())
        documents = QDir::homePath(); // a machine without one
    // A precondition: were Documents the start folder, the test could not tell which of the two
    // the dialog had used.
    QVERIFY(QDir(documents).canonicalPath() != QDir(m_dir->path()).canonicalPath());

    // One visit to the dialog: compares the folder it starts in, then either picks `chosen` or
    // cancels.
    const auto open = [&](const QString &expected, bool choose) {
        ModalDriver driver;
        driver.onNext([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->directory().canonicalPath(), QDir(expected).canonicalPath());
            if (choose) {
                dialog->selectFile(chosen);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
        QVERIFY(driver.done());
    };
    // The three calls build on each other. Cancelling must leave Documents as the start, the
    // second call still starts there but picks a file, and the third must then start in that
    // file's folder.
    open(documents, false);
    open(documents, true);
    // With the current folder put back to the start folder, the third call can find the chosen
    // file's folder only if the window remembered it.
    QDir::setCurrent(m_dir->path());
    open(folder.path(), false);
}

// A pair of quotes round the whole text is taken off, unless a file with the quotes in its name
// exists. "rows" is 2 for the example file, 0 for a new file and -1 when no editor may open.
void TestMainWindow::quotedPathOpensTheFileInside_data()
{
    QTest::addColumn<QString>("typed");  // FILE stands for the absolute path of fields.xml
    QTest::addColumn<QString>("opened"); // the path the editor is given
    QTest::addColumn<int>("rows");

    QTest::newRow("Copy as path") << QStringLiteral("\"FILE\"") << QStringLiteral("FILE") << 2;
    QTest::newRow("relative in quotes") << QStringLiteral("\"fields.xml\"") << QStringLiteral("fields.xml") << 2;
    QTest::newRow("no quotes") << QStringLiteral("FILE") << QStringLiteral("FILE") << 2;
    // A quote between the outer ones means this is not one quoted path, so the text is kept whole.
    // No such file exists, hence an editor with 0 rows.
    QTest::newRow("a quote inside") << QStringLiteral("\"fie\"lds.xml\"") << QStringLiteral("\"fie\"lds.xml\"") << 0;
    QTest::newRow("a quote at one end") << QStringLiteral("\"fields.xml") << QStringLiteral("\"fields.xml") << 0;
    // Without its quotes nothing is left, which counts as an empty path.
    QTest::newRow("quotes alone") << QStringLiteral("\"\"") << QString() << -1;
    // The literal name comes first: the test creates a file whose name really includes the quotes,
    // and that file must open.
    QTest::newRow("a quoted name that exists") << QStringLiteral("\"quoted.xml\"") << QStringLiteral("\"quoted.xml\"") << 2;
}

void TestMainWindow::quotedPathOpensTheFileInside()
{
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    QFETCH(int, rows);

    const QString file = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("fields.xml")));
    // The replacement is case-sensitive, so FILE becomes the absolute path while a lower-case
    // "fields.xml" in the same column stays as it is.
    typed.replace(QStringLiteral("FILE"), file);
    opened.replace(QStringLiteral("FILE"), file);
    // Some file systems forbid the quote character. There writeAll fails and the row is skipped,
    // since the case cannot arise.
    if (typed == u"\"quoted.xml\"" && !writeAll(m_dir->filePath(typed), exampleFile()))
        QSKIP("a name here cannot hold a quote");
    QDir::setCurrent(m_dir->path());
    pathEdit()->setText(typed);

    MessageRecorder messages(m_window.get());
    ModalDriver driver;
    // Stays unused in the "quotes alone" row, where the recorder takes the message; that branch
    // therefore does not ask driver.done().
    driver.onNext([&](QWidget *modal) {
        auto *editor = qobject_cast<SectionEditor *>(modal);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitFor([&] { return editor->isListed(); }));
        QCOMPARE(modal->findChild<ReportView *>()->model()->rowCount(), rows);
        QTest::keyClick(modal->focusWidget(), Qt::Key_Escape);
    });
    QTest::mouseClick(sectionButton(1026), Qt::LeftButton);
    if (rows < 0) {
        // Nothing named: the question for an empty path, and no editor.
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.at(0).text, QStringLiteral("Конфигурационный файл не определен!"));
        return;
    }
    QVERIFY(driver.done());
    // Compares what the window resolved, not the text in the box, which may still have its quotes.
    QCOMPARE(m_window->filePath(), opened);
}

// Either "told" is filled, and then no editor may open, or "title" and "written" are, and then the
// editor opens and saves.
void TestMainWindow::typedPathIsOpenedOrTold_data()
{
    QTest::addColumn<QString>("start");   // where the program starts: "" the test's folder, "program" its own, "windows"
    QTest::addColumn<QString>("typed");   // DIR stands for the test's folder, DOCS for the Open dialog's first one
    QTest::addColumn<QString>("told");    // the box instead of an editor; empty when the editor opens
    QTest::addColumn<QString>("title");   // the editor's title
    QTest::addColumn<QString>("written"); // where "Запомнить" writes Config.xml

    const QString main = QStringLiteral("Главная форма");
    QTest::newRow("a folder") << QString() << QStringLiteral("DIR/sub")
                              << QStringLiteral("DIR/sub — это папка, а не файл.") << QString() << QString();
    // The message names the folder without the separator typed at its end.
    QTest::newRow("a folder with a trailing separator")
            << QString() << QStringLiteral("DIR/sub/") << QStringLiteral("DIR/sub — это папка, а не файл.") << QString()
            << QString();
    QTest::newRow("a FIFO") << QString() << QStringLiteral("DIR/pipe.xml")
                            << QStringLiteral("DIR/pipe.xml — это именованный канал, а не файл.") << QString() << QString();
    // The typed name is Confg.xml, yet the save writes Config.xml: the typed path decides the
    // folder, not the name of the file written.
    QTest::newRow("a missing file") << QString() << QStringLiteral("DIR/Confg.xml") << QString()
                                    << main + QStringLiteral(" — новый файл") << QStringLiteral("DIR/Config.xml");
    QTest::newRow("a file in a missing folder") << QString() << QStringLiteral("DIR/nowhere/Config.xml")
                                                << QStringLiteral("Папка DIR/nowhere не найдена.") << QString() << QString();
    // Blanks outside the quotes are dropped along with them, unlike the path made of spaces alone
    // in sectionButtonsOpenTheirEditor, which is kept.
    QTest::newRow("a quoted path with blanks around it")
            << QString() << QStringLiteral("  \"DIR/fields.xml\" ") << QString() << main << QStringLiteral("DIR/Config.xml");
    // The program's folder is where the window starts, but the file must be read from DOCS. A
    // wrong base folder would show as a new file with 0 rows instead of 2.
    QTest::newRow("a relative name from the program's own folder")
            << QStringLiteral("program") << QStringLiteral("fields.xml") << QString() << main
            << QStringLiteral("DOCS/Config.xml");
    QTest::newRow("a relative name from the Windows folder")
            << QStringLiteral("windows") << QStringLiteral("fields.xml") << QString() << main
            << QStringLiteral("DOCS/Config.xml");
}

// What a typed path opens: a file, or a new one in a folder that is there, named in the title; a
// folder, a FIFO or a missing folder is told and opens no editor. A relative path from a folder
// where a shortcut without a start folder leaves the program is taken from where the Open dialog
// starts, not from the system's or the program's folder.
void TestMainWindow::typedPathIsOpenedOrTold()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    QFETCH(QString, title);
    QFETCH(QString, written);

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    if (typed.contains(QLatin1String("pipe.xml"))) {
        ORVANTA_SKIP_WITHOUT(Facility::Fifo);
        QVERIFY(makeFifo(m_dir->filePath(QStringLiteral("pipe.xml"))));
    }
    // The Open dialog's first folder is the user's Documents: a home of the test's own, where
    // the system lets it be one.
    QTemporaryDir home;
    QString documents;
    std::unique_ptr<QFile> fieldsInDocuments;
    // These variables belong to the whole process, so what they held is kept: the tests that
    // follow look for Documents as well and would otherwise be sent to this test's temporary home.
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    const auto restoreHome = qScopeGuard([&] {
        qputenv("HOME", homeBefore);
        qputenv("XDG_CONFIG_HOME", configBefore);
        if (fieldsInDocuments) {
            fieldsInDocuments->remove();
            QFile::remove(QDir(documents).filePath(QStringLiteral("Config.xml")));
        }
    });
    if (!start.isEmpty()) {
        QString folder = QCoreApplication::applicationDirPath();
        if (start == QLatin1String("windows")) {
            folder = windowsFolder();
            if (folder.isEmpty())
                QSKIP("no Windows folder on this system");
        }
#ifndef Q_OS_WIN
        // Setting HOME alone may not be enough: where XDG user folders are in use, QStandardPaths
        // reads the place of Documents from a file in XDG_CONFIG_HOME, which could still name the
        // real one.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
#endif
        // Must follow the changes to the environment, or it would give the folder of the real
        // home.
        documents = defaultOpenFolder();
        if (QFile::exists(QDir(documents).filePath(QStringLiteral("Config.xml"))))
            QSKIP("the user's Documents hold a Config.xml of their own");
        fieldsInDocuments = std::make_unique<QFile>(QDir(documents).filePath(QStringLiteral("fields.xml")));
        if (fieldsInDocuments->exists())
            QSKIP("the user's Documents hold a fields.xml of their own");
        QVERIFY(writeAll(fieldsInDocuments->fileName(), exampleFile()));
        // The program starts there, as from a shortcut that names no start folder.
        m_window.reset();
        // Set before the window is built, since the window looks at its start folder while being
        // constructed; the one init() made had started in m_dir.
        QVERIFY(QDir::setCurrent(folder));
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        // m_dir holds a fields.xml too. Making it current sets a trap: a relative name wrongly
        // taken from the current folder would open that file and save beside it, which the last
        // check of this test finds.
        QDir::setCurrent(m_dir->path());
        QCOMPARE(QDir(m_window->pathFolder()).canonicalPath(), QDir(documents).canonicalPath());
    }
    // Works on its own copy of the text. DIR and DOCS are filled in first and the remaining
    // slashes turned to the system's separator last, so on Windows DIR/sub becomes one path with
    // backslashes throughout. The same function serves paths and message texts.
    const auto place = [&](QString text) {
        return text.replace(QStringLiteral("DIR"), QDir::toNativeSeparators(m_dir->path()))
                .replace(QStringLiteral("DOCS"), QDir::toNativeSeparators(documents))
                .replace(u'/', QDir::separator());
    };
    pathEdit()->setText(place(typed));

    MessageRecorder messages(m_window.get());
    ModalDriver driver;
    QString shownTitle;
    int rows = -1;
    // The handler only notes what it saw and saves. The comparisons come after the click, because
    // the rows that expect a message must never get here.
    driver.onNext([&](QWidget *modal) {
        auto *editor = qobject_cast<SectionEditor *>(modal);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitFor([&] { return editor->isListed(); }));
        shownTitle = editor->windowTitle();
        rows = editor->findChild<ReportView *>()->model()->rowCount();
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    });
    QTest::mouseClick(sectionButton(1026), Qt::LeftButton);
    if (!told.isEmpty()) {
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(readText(messages.requests.at(0).text), place(told));
        QCOMPARE(messages.requests.at(0).owner, m_window.get());
        QVERIFY(m_window->findChildren<SectionEditor *>().isEmpty());
        // The handler is still waiting, which shows that no modal window of any kind came beside
        // the recorded message.
        QVERIFY(!driver.done());
        QCOMPARE(pathEdit()->text(), place(typed));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Config.xml"))));
        return;
    }
    QVERIFY(driver.done());
    QCOMPARE(messages.requests.size(), 0);
    QCOMPARE(shownTitle, title);
    // The title tells which case this is: one ending in "новый файл" has nothing to list, and the
    // others read the example file with its 2 rows.
    QCOMPARE(rows, title.endsWith(QStringLiteral("новый файл")) ? 0 : 2);
    QCOMPARE(pathEdit()->text(), place(written));
    QVERIFY(QFile::exists(place(written)));
    // Asked just for rows with a start folder. In the others DIR is where Config.xml belongs, as
    // for DIR/Confg.xml.
    if (!start.isEmpty())
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Config.xml"))));
}

void TestMainWindow::systemMenuShowsAbout_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("right click") << QStringLiteral("right click");
    QTest::newRow("Menu key") << QStringLiteral("menu key");
    QTest::newRow("Shift+F10") << QStringLiteral("shift f10");
}

void TestMainWindow::systemMenuShowsAbout()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the entry is in the real system menu");
#endif
    QFETCH(QString, how);

    // Menus and modal dialogs are watched separately: this driver waits for the popup, the one
    // below for the dialog. Both must be ready before the trigger, because choosing the entry
    // opens the dialog while the menu's handler is still running.
    ModalDriver popups(true);
    popups.onNext([&](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        QVERIFY(actions.size() >= 2);
        // The entry comes last, after a separator. Counting from the end keeps the test
        // independent of how many entries stand above it.
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QAction *about = actions.last();
        QCOMPARE(about->text(), QStringLiteral("&About Orvanta..."));
        // Return triggers the active entry, so it has to be made active first.
        menu->setActiveAction(about);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    ModalDriver modals;
    modals.onNext([&](QWidget *modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("О программе ..."));
        QCOMPARE(modal->parentWidget(), m_window.get());
        QStringList texts;
        bool hasIcon = false;
        // The text and the icon may sit in different labels, so the labels are gathered before
        // either is checked.
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            texts.append(label->text());
            hasIcon = hasIcon || !label->pixmap().isNull();
        }
        QVERIFY(texts.contains(QStringLiteral("Orvanta Version 1.0")));
        QVERIFY(hasIcon);
        auto *ok = qobject_cast<QPushButton *>(modal->focusWidget());
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QTest::keyClick(ok, Qt::Key_Return);
        // Checked inside the handler, while the dialog certainly still exists; after the click it
        // may be gone.
        QVERIFY(!modal->isVisible());
        QCOMPARE(qobject_cast<QDialog *>(modal)->result(), int(QDialog::Accepted));
    });

    QPushButton *journal = sectionButton(1029);
    if (how == QLatin1String("right click")) {
        // What the window system makes of a right click; QTest's clicks do not make it.
        const QPoint at = journal->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, journal->mapToGlobal(at));
        QApplication::sendEvent(journal, &event);
    }
    else if (how == QLatin1String("menu key"))
        QTest::keyClick(journal, Qt::Key_Menu);
    else
        QTest::keyClick(journal, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(popups.done());
    QVERIFY(modals.done());
    // The Return that closed the dialog must not reach the main window as well, where Enter in the
    // path box ends the program.
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::enterAndEscapeEndTheProgram_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter in the path box") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

// The path names an existing file, so Enter has something it could open; it must still close the
// window with Accepted and open no editor. A leftover dialog would be caught by cleanup().
void TestMainWindow::enterAndEscapeEndTheProgram()
{
    QFETCH(int, key);
    QFETCH(int, result);

    pathEdit()->setText(QStringLiteral("fields.xml"));
    QTest::keyClick(pathEdit(), Qt::Key(key));
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), result);
}

// `orvanta FILE`, as the desktop's "Open with" starts it: FILE in the path box, relative paths taken from its folder.
void TestMainWindow::programOpensTheFileItIsGiven()
{
#ifndef ORVANTA_EDITOR
    QSKIP("A Windows GUI program has no stdout to tell what it shows");
#else
    CurrentTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("fields.xml"));
    QVERIFY(writeAll(file, exampleFile()));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With this set the program prints the lines read below and ends by itself; otherwise it would
    // stay open until the wait runs out.
    environment.insert(QStringLiteral("ORVANTA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    // The offscreen platform needs no display, so the real program can run on a build machine.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    // Set explicitly because the test's own current folder is now `folder`; the program is to
    // start in a different one than the file's.
    program.setWorkingDirectory(m_dir->path());
    // A relative name is taken from the folder the program starts in.
    const QString relative = QDir(m_dir->path()).relativeFilePath(file);
    program.start(QStringLiteral(ORVANTA_EDITOR), {relative});
    // Also false when the program could not be started at all; errorString() then gives the
    // reason.
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
    // Compares whole lines, so a longer path that merely contains the expected one does not pass.
    // On failure the output is shown on one line, joined with bars.
    QVERIFY2(lines.contains(QStringLiteral("path: ") + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())),
             qPrintable(lines.join(u'|')));
    QVERIFY2(lines.contains(QStringLiteral("folder: ") + QDir::toNativeSeparators(QFileInfo(file).absolutePath())),
             qPrintable(lines.join(u'|')));
#endif
}

// "fileIndex" is a position in the whole argument list, -1 for none. "refused" holds the unknown
// option and is empty otherwise.
void TestMainWindow::commandLineIsParsed_data()
{
    using Action = EditorCommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("fileIndex");
    QTest::addColumn<QString>("refused");

    QTest::newRow("nothing") << QStringList{} << int(Action::Open) << -1 << QString();
    QTest::newRow("a file") << QStringList{QStringLiteral("Config.xml")} << int(Action::Open) << 0 << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << int(Action::Help) << -1 << QString();
    // The option wins although a file came first: the index is -1, not 0.
    QTest::newRow("-h after a file") << QStringList{QStringLiteral("a.xml"), QStringLiteral("-h")} << int(Action::Help)
                                     << -1 << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << int(Action::Version) << -1 << QString();
    QTest::newRow("an option it does not know")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("a.xml")} << int(Action::Refused) << -1
            << QStringLiteral("--bogus");
    // "--" ends the options but still counts as an argument, so -x.xml has index 1. Without it the
    // dash would make the name an option.
    QTest::newRow("a file that begins with a dash, after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("-x.xml")} << int(Action::Open) << 1 << QString();
    QTest::newRow("--help after -- is a file")
            << QStringList{QStringLiteral("--"), QStringLiteral("--help")} << int(Action::Open) << 1 << QString();
    QTest::newRow("a dash alone is a file") << QStringList{QStringLiteral("-")} << int(Action::Open) << 0 << QString();
    // A second file is passed over without an error; the index stays 0.
    QTest::newRow("the first file of two") << QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml")}
                                           << int(Action::Open) << 0 << QString();
}

// What opens the editor's main window and what is never typed into its path box.
void TestMainWindow::commandLineIsParsed()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(int, fileIndex);
    QFETCH(QString, refused);

    // The list begins after the program's name, which is why a single Config.xml has index 0.
    const EditorCommandLine line = EditorCommandLine::parse(arguments);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.fileIndex, fileIndex);
    QCOMPARE(line.refused, refused);
}

void TestMainWindow::helpAndVersionPrintAndEnd_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");

    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("Использование: orvanta [ФАЙЛ]");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QStringLiteral("orvanta 1.0.0.1");
    // The file must not open a window here: the option decides wherever it stands.
    QTest::newRow("--version after a file") << QStringList{QStringLiteral("Config.xml"), QStringLiteral("--version")}
                                            << QStringLiteral("orvanta 1.0.0.1");
}

// Printed on the standard output without a window: here with no display to show one on.
void TestMainWindow::helpAndVersionPrintAndEnd()
{
#ifndef ORVANTA_EDITOR
    QSKIP("orvanta.exe's own output is checked in tst_executables_win");
#else
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Where Qt needs one of these to find a display, a program that set up its GUI before reading
    // the arguments would abort. That would show below as a crash, a non-zero code or text on the
    // standard error.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ORVANTA_EDITOR), arguments);
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Only the first line is fixed, so the rest of the help text can change without touching this
    // test.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).section(u'\n', 0, 0), firstLine);
    QCOMPARE(program.readAllStandardError(), QByteArray());
#endif
}

void TestMainWindow::fileFromOutsideIsOpenedAsWithTheOpenDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("named on the command line") << QStringLiteral("command line");
    QTest::newRow("dropped onto the window") << QStringLiteral("drop");
}

// The file comes into the path box and relative paths are taken from its folder; "Запомнить"
// writes Config.xml beside it, not where the program started.
void TestMainWindow::fileFromOutsideIsOpenedAsWithTheOpenDialog()
{
    QFETCH(QString, how);

    CurrentTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("fields.xml"));
    QVERIFY(writeAll(file, exampleFile()));
    // Separates the current folder from that of the file, so that a save into the wrong one is
    // seen.
    QDir::setCurrent(m_dir->path());
    if (how == QLatin1String("drop")) {
        // Two files name no one file: refused.
        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("fields.xml")))});
        // A drop event starts out ignored, so isAccepted() reports what the window decided. The
        // event keeps a bare pointer to the mime data, which therefore has to outlive it.
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(file)});
        // A real drag sends an enter event before the drop, and the window has to accept that one
        // for the drop to be delivered.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        QVERIFY(drop.isAccepted());
    } else {
        m_window->openFile(file);
    }
    // From here on both ways must give the same result, so the checks are shared.
    QCOMPARE(pathEdit()->text(), QDir::toNativeSeparators(file));
    QCOMPARE(QDir::current().canonicalPath(), QDir(m_dir->path()).canonicalPath());
    QCOMPARE(QDir(m_window->pathFolder()).canonicalPath(), QDir(folder.path()).canonicalPath());

    ModalDriver driver;
    driver.onNext([](QWidget *modal) {
        auto *editor = qobject_cast<SectionEditor *>(modal);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitFor([&] { return editor->isListed(); }));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    });
    // A single editor is enough here; pathAfterEditorCloses covers the folder rules in detail with
    // another button.
    QTest::mouseClick(sectionButton(1003), Qt::LeftButton);
    QVERIFY(driver.done());
    QCOMPARE(readAll(folder.filePath(QStringLiteral("Config.xml"))), exampleFile());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Config.xml"))));
    QCOMPARE(pathEdit()->text(), QDir::toNativeSeparators(folder.filePath(QStringLiteral("Config.xml"))));
}

void TestMainWindow::nameNotInTheSystemsEncodingIsRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("given on the command line") << QStringLiteral("given");
    QTest::newRow("dropped onto the window") << QStringLiteral("drop");
}

// A byte that is not UTF-8 decodes to U+FFFD: opening that name would read, and save beside,
// another file than the one named.
void TestMainWindow::nameNotInTheSystemsEncodingIsRefused()
{
#ifdef Q_OS_WIN
    QSKIP("names are Unicode on Windows: every name converts back");
#endif
    QFETCH(QString, how);
    // The hex escape ends at the dot, so the name holds exactly one byte FF, which occurs nowhere
    // in valid UTF-8. The path is built as bytes because a QString could not hold that byte.
    const QByteArray bytes = QFile::encodeName(m_dir->path()) + "/cfg\xff.xml";
    const QString decoded = QFile::decodeName(bytes);
    pathEdit()->setText(QStringLiteral("before"));

    ModalDriver driver;
    QString told;
    driver.onNext([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        told = box->text();
        QCOMPARE(box->parentWidget(), m_window.get());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    if (how == QLatin1String("drop")) {
        QMimeData data;
        // Built from percent-encoded bytes, FF becoming %FF and the slashes left alone.
        // QUrl::fromLocalFile takes a QString, in which the byte would already be lost.
        data.setUrls({QUrl(QString::fromLatin1("file://" + bytes.toPercentEncoding("/")))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
    } else {
        // The raw bytes go along with the decoded name: from the QString alone, a byte that failed
        // to decode looks the same as a real U+FFFD in the name.
        m_window->openFile(decoded, bytes);
    }
    // The box may come after the call above has returned, so the event loop is run until the
    // handler has been used or the wait times out.
    QVERIFY(QTest::qWaitFor([&] { return driver.done(); }));
    // Checked in two parts because the file name stands between them and its form in the message
    // is not fixed here.
    QVERIFY2(told.startsWith(QStringLiteral("Имя файла ")) && told.contains(QStringLiteral("недопустимо в кодировке системы")),
             qPrintable(told));
    // The refused name must leave the box alone, and no file may have been made under the decoded
    // name.
    QCOMPARE(pathEdit()->text(), QStringLiteral("before"));
    QVERIFY(!QFileInfo::exists(decoded));
}

// Supplies main() with the QApplication that widgets need. The class is declared in this .cpp, so
// its moc output has to be included below it or the test would not link.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
