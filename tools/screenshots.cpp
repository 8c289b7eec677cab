// Shows the windows as a user meets them and saves a picture of each, window frame included.
// Usage: orvanta-screenshots CONFIG_XML OUT_DIR SUFFIX SCENE...
// Scenes: main-window, editor, picker, change-picker, delete-question, error-file, refused-keystroke,
// refused-control,
// open-dialog, close-question, replace-question, changed-question, delete-several,
// malformed-file, save-failed, lost-fields.

#include "configurationlock.h"
#include "configurationsave.h"
#include "fieldcommands.h"
#include "fieldpicker.h"
#include "mainwindow.h"
#include "qttranslation.h"
#include "reportview.h"
#include "sectiondocument.h"
#include "sectioneditor.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QUndoStack>
#include <QtMath>

#include <cstdio>
#include <memory>

using namespace orvanta;

namespace {

// Set once by main before the first scene and only read afterwards. The folder has to exist
// already: nothing here creates it, and a picture that cannot be written there is reported by
// shoot.
QString g_outDir;
// Goes between scene name and extension: the suffix "-dark" turns scene "editor" into
// "editor-dark.png".
QString g_suffix;

// Lets the window manager frame and the windows paint what was just shown.
void settle()
{
    // A nested event loop, not a sleep: paint events, window manager replies and timers are all
    // handled while it waits. Timers armed by the shoot helpers can therefore fire inside this
    // call too.
    QEventLoop loop;
    QTimer::singleShot(700, &loop, &QEventLoop::quit);
    loop.exec();
}

// Takes the picture from the screen, not from the widgets, so frames, popups and overlaps look as
// they do to the user. The area is the smallest rectangle around all the windows given, and
// whatever else lies in it is in the picture as well. The list must not be empty, since its first
// window decides which screen is used.
void shoot(const QString &name, const QList<QWidget *> &windows)
{
    settle();
    QScreen *screen = windows.constFirst()->screen();
    QRect area;
    for (const QWidget *window : windows) {
        // Geometry counts in device-independent pixels, so the assumed 21 physical pixels are
        // divided by the ratio: 21 at ratio 1, 14 at 1.5, and 10.5 rounded up to 11 at 2. Equal
        // tops of frame and contents are the sign of an unknown title bar. Popups, tooltips and
        // frameless windows have none to add, hence the exceptions.
        QRect frame = window->frameGeometry();
        // Until Qt has seen twm's frame it knows no title bar: about 20 pixels above the window.
        if (window->isWindow() && frame.top() == window->geometry().top()
            && !(window->windowFlags() & Qt::FramelessWindowHint) && window->windowType() != Qt::Popup
            && window->windowType() != Qt::ToolTip)
            frame.setTop(frame.top() - qCeil(21 / screen->devicePixelRatio()));
        area |= frame;
    }
    // The margin comes before the clipping, so a window at the screen's left edge, widened to -2,
    // is cut back to 0 and the grab never asks for pixels outside the screen.
    area.adjust(-2, -2, 2, 2);
    area &= screen->geometry();
    // For a look at the whole screen: title bars, and where each window stands.
    if (qEnvironmentVariableIsSet("ORVANTA_SHOT_WHOLE_SCREEN"))
        area = screen->geometry();
    // Window id 0 stands for the whole screen, which is why title bars and other windows are
    // caught too.
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = QDir(g_outDir).filePath(name + g_suffix + QStringLiteral(".png"));
    // A failed save does not stop the run or change the exit code. Standard output lists just the
    // files that were written, one path to a line.
    if (!shot.save(file))
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

// Sends the events straight to the viewport, since an item view handles its mouse input there and
// visualRect answers in viewport coordinates. Both events are handled before the call returns. The
// row must exist in the model.
void clickRow(ReportView *list, int row)
{
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The last two button arguments differ in meaning: the button that caused the event, then
        // the buttons still held down. On release the left button is the cause but no longer held.
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
}

// Shoots the next modal window over `owner` once it is up, then closes it.
void shootModal(const QString &name, QWidget *owner)
{
    // Call this before the action that opens the dialog: a modal exec() does not return until the
    // dialog is closed, so only a timer running in the dialog's own loop can reach it. With
    // `owner` as context, a wait still pending is dropped when the owner is destroyed.
    QTimer::singleShot(0, owner, [name, owner] {
        QWidget *modal = QApplication::activeModalWidget();
        // The owner can be the active modal window itself, so it does not count. The timer is then
        // armed anew, and this goes on until another modal window is up.
        if (!modal || modal == owner) {
            shootModal(name, owner);
            return;
        }
        shoot(name, {owner, modal});
        // Ends the dialog, so that the click or key that opened it returns and the scene can go
        // on.
        modal->close();
    });
}

// Closes the next modal window over `owner` once it is up, as its close box does.
void closeModal(QWidget *owner)
{
    // Polls as shootModal does, but every 50 ms and without a picture.
    QTimer::singleShot(50, owner, [owner] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == owner) {
            closeModal(owner);
            return;
        }
        modal->close();
    });
}

// Shoots the next modal window that comes, over whatever window it comes, then closes it.
void shootModalLater(const QString &name)
{
    // For boxes that come up before the caller has a window to name as owner. The context is the
    // application, so the wait does not end with a scene: it lasts until a modal window with a
    // parent appears. Use it only where such a window is certain to come.
    QTimer::singleShot(50, qApp, [name] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->parentWidget()) {
            shootModalLater(name);
            return;
        }
        // The parent may be a widget inside a window, so its top-level window is taken for the
        // picture.
        shoot(name, {modal->parentWidget()->window(), modal});
        modal->close();
    });
}

// Shoots the next box over a section editor once it is up, then closes the box and the editor.
void shootBoxOverEditor(const QString &name)
{
    // Here the editor is found through the box, as the box's direct parent. A modal window whose
    // parent is not a SectionEditor is passed over and the wait continues.
    QTimer::singleShot(50, qApp, [name] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *editor = modal ? qobject_cast<SectionEditor *>(modal->parentWidget()) : nullptr;
        if (!editor) {
            shootBoxOverEditor(name);
            return;
        }
        shoot(name, {editor, modal});
        modal->close();
        // Put off to the next turn of an event loop, so that this handler and the code that showed
        // the box can finish before the editor goes. If the editor is destroyed first, the call is
        // dropped.
        QTimer::singleShot(0, editor, [editor] { editor->reject(); });
    });
}

// The caller's unique_ptr owns the editor, so it is destroyed at the end of the scene's block. The
// path is set before the window is shown.
std::unique_ptr<SectionEditor> openEditor(const QString &config)
{
    std::unique_ptr<SectionEditor> editor(sectionWindow(Section::MainForm).createEditor(nullptr));
    editor->setFilePath(config);
    editor->show();
    return editor;
}

// An unreadable file and an empty one both give an empty array; callers cannot tell them apart.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content, since WriteOnly truncates. The file is not opened in text mode, so
// "\r\n" and zero bytes are written as given. A partial write counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An editor on `path` with its top row moved down, so that it has a change to lose.
std::unique_ptr<SectionEditor> changedEditor(const QString &path)
{
    auto editor = openEditor(path);
    settle();
    SectionDocument *document = editor->document();
    // Needs at least two rows, or row 0 has nowhere to go. The undo stack takes ownership of the
    // command, hence release(), and push() carries it out at once.
    document->undoStack()->push(MoveFieldsCommand::byOne(document->model(), {0}, 1).release());
    return editor;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Qt's own texts as the program shows them.
    QTranslator qtTranslator;
    // Done before any window is made, and the translator lives in main, so it outlasts every
    // scene.
    installQtTranslation(qtTranslator);
    const QStringList args = application.arguments();
    // Five entries are the program name, the three fixed arguments and one scene. Qt has already
    // removed its own options, such as -platform. An empty suffix must still be passed as an
    // argument of its own.
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: orvanta-screenshots CONFIG_XML OUT_DIR SUFFIX SCENE...\n");
        return 2;
    }
    const QString config = args.at(1);
    g_outDir = args.at(2);
    g_suffix = args.at(3);
    // From here on relative paths count from the configuration's folder: with /tmp/a/c.xml, an
    // OUT_DIR of "out" means /tmp/a/out. Pass absolute paths to avoid surprises.
    QDir::setCurrent(QFileInfo(config).absolutePath());

    // Scenes run in the order given, each in its own block, so its windows are gone before the
    // next begins. The scene name is also the picture's name. Widgets are looked up by object
    // name, so renaming one in a window means changing it here.
    for (const QString &scene : args.mid(4)) {
        if (scene == QLatin1String("main-window")) {
            MainWindow window;
            window.findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(QDir::toNativeSeparators(config));
            window.show();
            shoot(scene, {&window});
        } else if (scene == QLatin1String("editor")) {
            const auto editor = openEditor(config);
            auto *list = editor->findChild<ReportView *>(QStringLiteral("fieldList"));
            list->setFocus();
            clickRow(list, 1);
            shoot(scene, {editor.get()});
        } else if (scene == QLatin1String("picker")) {
            std::unique_ptr<FieldPicker> picker(sectionWindow(Section::MainForm).createPicker(nullptr));
            picker->show();
            auto *codes = picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"));
            // A window manager that activates the window late closes a list dropped before.
            for (int attempt = 0; attempt < 10; ++attempt) {
                // Each attempt settles twice, about 1.4 seconds, so ten take some 14 seconds. The
                // popup is looked up only after the second wait, which shows that the list stayed
                // open. If it never does, the scene ends without a picture.
                picker->activateWindow();
                settle();
                codes->showPopup();
                settle();
                if (QWidget *popup = QApplication::activePopupWidget()) {
                    shoot(scene, {picker.get(), popup});
                    break;
                }
            }
            codes->hidePopup();
        } else if (scene == QLatin1String("change-picker")) {
            // The picker over the editor after a double click on the row of Number3, its code in the box.
            const auto editor = openEditor(config);
            auto *list = editor->findChild<ReportView *>(QStringLiteral("fieldList"));
            settle();
            // Searches the first column from the top and stops at one exact match. Without a match
            // the first row is used.
            const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                               QStringLiteral("Number3"), 1, Qt::MatchExactly);
            const int row = found.isEmpty() ? 0 : found.constFirst().row();
            clickRow(list, row);
            shootModal(scene, editor.get());
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            // The double click has to be sent as an event of its own: Qt derives double clicks
            // from window system input, not from two clicks sent to a widget.
            QMouseEvent twice(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &twice);
        } else if (scene == QLatin1String("delete-question")) {
            const auto editor = openEditor(config);
            auto *list = editor->findChild<ReportView *>(QStringLiteral("fieldList"));
            settle();
            clickRow(list, 1);
            shootModal(scene, editor.get());
            editor->findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
        } else if (scene == QLatin1String("error-file")) {
            // A file whose end was left as zero bytes, as a crash while it was written leaves it,
            // opened from the main window.
            const QString zeroed = QDir(QFileInfo(config).absolutePath()).filePath(QStringLiteral("zeroed.xml"));
            // Works on a copy beside the configuration, which is itself left alone. The explicit
            // count keeps the zeros, which a C string would end at.
            writeBytes(zeroed, fileBytes(config) + QByteArray(4096, '\0'));
            MainWindow window;
            window.findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(QDir::toNativeSeparators(zeroed));
            window.show();
            settle();
            // The editor comes only with the click below, so there is no owner yet to give to
            // shootModal.
            shootBoxOverEditor(scene);
            window.findChild<QPushButton *>(QStringLiteral("sectionButton1026"))->click();
        } else if (scene == QLatin1String("refused-keystroke")) {
            std::unique_ptr<FieldPicker> picker(sectionWindow(Section::MainForm).createPicker(nullptr));
            picker->show();
            settle();
            auto *name = picker->findChild<QLineEdit *>(QStringLiteral("nameBox"));
            name->setFocus();
            // QLineEdit inserts the event's text and not the key, so Key_unknown will do and one
            // event can carry all six characters of the first string.
            for (const QString &typed : {QStringLiteral("Сумма "), QStringLiteral("€"), QStringLiteral("字")}) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
                QApplication::sendEvent(name, &press);
            }
            QList<QWidget *> windows{picker.get()};
            // A tooltip is a top-level window of Qt's private class QTipLabel, so it can only be
            // recognised by class name. Qt may keep a hidden one around, hence the check for
            // visibility.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->inherits("QTipLabel"))
                    windows.append(top);
            }
            shoot(scene, windows);
        } else if (scene == QLatin1String("refused-control")) {
            // A control character pasted in, such as a text copied from a terminal brings.
            std::unique_ptr<FieldPicker> picker(sectionWindow(Section::MainForm).createPicker(nullptr));
            picker->show();
            settle();
            auto *name = picker->findChild<QLineEdit *>(QStringLiteral("nameBox"));
            name->setFocus();
            name->insert(QStringLiteral("Сумма "));
            // Five characters: "a", then the escape character and "[0m", the terminal sequence
            // that resets colours. This replaces what the clipboard held.
            QApplication::clipboard()->setText(QStringLiteral("a") + QChar(0x1B) + QStringLiteral("[0m"));
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            // Ctrl+V as a key press takes the same way as a user's paste, unlike insert() above.
            QApplication::sendEvent(name, &paste);
            QList<QWidget *> windows{picker.get()};
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->inherits("QTipLabel"))
                    windows.append(top);
            }
            shoot(scene, windows);
        } else if (scene == QLatin1String("close-question")) {
            const auto editor = changedEditor(config);
            shootModal(scene, editor.get());
            editor->close();
        } else if (scene == QLatin1String("replace-question")) {
            const QString other = QDir(QFileInfo(config).absolutePath()).filePath(QStringLiteral("Другая папка"));
            // Succeeds as well when the folder is left from an earlier run. The scene saves to the
            // copy in it, not to the configuration.
            QDir().mkpath(other);
            const QString fields = QDir(other).filePath(QStringLiteral("fields.xml"));
            writeBytes(fields, fileBytes(config));
            const auto editor = changedEditor(fields);
            shootModal(scene, editor.get());
            editor->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
        } else if (scene == QLatin1String("changed-question")) {
            const QByteArray bytes = fileBytes(config);
            const auto editor = changedEditor(config);
            // Must follow changedEditor, so that the editor has read the old content and the two
            // added bytes make the file on disk differ from it.
            writeBytes(config, bytes + "\r\n");
            shootModal(scene, editor.get());
            editor->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
            // Runs once the click has returned, with the question closed, and puts the
            // configuration back for the scenes that follow.
            writeBytes(config, bytes);
        } else if (scene == QLatin1String("delete-several")) {
            const auto editor = openEditor(config);
            settle();
            auto *list = editor->findChild<ReportView *>(QStringLiteral("fieldList"));
            list->setFocus();
            list->selectAll();
            shootModal(scene, editor.get());
            editor->findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
        } else if (scene == QLatin1String("malformed-file")) {
            const QString broken = QDir(QFileInfo(config).absolutePath()).filePath(QStringLiteral("broken.xml"));
            // Every end tag of POS2 gets another name, so start and end no longer match and the
            // copy is not well-formed XML.
            writeBytes(broken, fileBytes(config).replace("</POS2>", "</POS>"));
            MainWindow window;
            window.findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(QDir::toNativeSeparators(broken));
            window.show();
            settle();
            shootModal(scene, &window);
            window.findChild<QPushButton *>(QStringLiteral("sectionButton1026"))->click();
        } else if (scene == QLatin1String("save-failed")) {
            const auto editor = changedEditor(config);
            // The callback answers true for the Create step alone. The failure is thus arranged
            // inside the editor, with no need for a read-only folder or a full disk.
            editor->setSaveOptions(SaveOptions{[](SaveStep step) { return step == SaveStep::Create; }});
            shootModal(scene, editor.get());
            editor->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
        } else if (scene == QLatin1String("lost-fields")) {
            const QString lossy = QDir(QFileInfo(config).absolutePath()).filePath(QStringLiteral("lossy.xml"));
            QByteArray bytes = fileBytes(config);
            QByteArray behind;
            // Adds two elements a round: P10 with Text1 and P12 with x for n = 1, up to P28 with
            // Text7 and P30 for n = 7. That makes 14 elements, with no number used twice.
            for (int n = 1; n <= 7; ++n)
                behind += "<P" + QByteArray::number(7 + 3 * n) + ">Text" + QByteArray::number(n) + "</P"
                        + QByteArray::number(7 + 3 * n) + ">\r\n<P" + QByteArray::number(9 + 3 * n) + ">x</P"
                        + QByteArray::number(9 + 3 * n) + ">\r\n";
            bytes.replace("</POS2>", "<P7/>\r\n" + behind + "<P90000>x</P90000>\r\n</POS2>");
            // The comment's text is given as byte escapes, so it reaches the file unchanged
            // whatever the encoding of this source. The bytes are not valid UTF-8: EF would need a
            // continuation byte next, not F0.
            bytes.replace("<POS3>", "<!-- \xef\xf0\xee\xe2\xe5\xf0\xe8\xf2\xfc -->\r\n<POS3>");
            writeBytes(lossy, bytes);
            // Armed before the editor is opened, because the box may come while it loads, when no
            // pointer to it is at hand here.
            shootModalLater(scene);
            const auto editor = openEditor(lossy);
            // Keeps the editor alive for the picture. A shot started inside this wait runs nested
            // in it, so the wait cannot return before the shot is done, even past its 700 ms.
            settle();
        } else if (scene == QLatin1String("lock-wait")) {
            // Another writer holds the lock while "Запомнить" is pressed.
            const auto editor = changedEditor(config);
            // Holds the lock throughout the click. Declared after the editor, it is destroyed
            // before it at the end of the block.
            ConfigurationLock other(config);
            other.tryLock();
            shootModal(scene, editor.get());
            editor->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
        } else if (scene == QLatin1String("folder-refused")) {
            // The folder of the file typed in place of the file.
            MainWindow window;
            window.findChild<QLineEdit *>(QStringLiteral("pathEdit"))
                    ->setText(QDir::toNativeSeparators(QFileInfo(config).absolutePath()));
            window.show();
            settle();
            shootModal(scene, &window);
            window.findChild<QPushButton *>(QStringLiteral("sectionButton1029"))->click();
        } else if (scene == QLatin1String("new-file")) {
            // A name that stands for no file: the section opens empty, and the title says so.
            std::unique_ptr<SectionEditor> editor(sectionWindow(Section::Journal).createEditor(nullptr));
            editor->setFilePath(QDir(QFileInfo(config).absolutePath()).filePath(QStringLiteral("Confg.xml")));
            editor->load();
            editor->show();
            settle();
            shoot(scene, {editor.get()});
        } else if (scene == QLatin1String("picker-closed")) {
            // After Enter on the second row and the picker closed: the list has the focus again, so
            // the row shows selected.
            const auto editor = openEditor(config);
            auto *list = editor->findChild<ReportView *>(QStringLiteral("fieldList"));
            settle();
            list->setFocus();
            clickRow(list, 1);
            settle();
            // Armed before Enter is sent, since the picker it opens would otherwise hold up the
            // scene.
            closeModal(editor.get());
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(list, &enter);
            settle();
            shoot(scene, {editor.get()});
        } else if (scene == QLatin1String("open-dialog")) {
            MainWindow window;
            window.show();
            settle();
            shootModal(scene, &window);
            window.findChild<QPushButton *>(QStringLiteral("chooseButton"))->click();
        } else {
            // Ends the whole run: pictures of earlier scenes stay, later scenes are not tried.
            std::fprintf(stderr, "screenshots: no scene %s\n", qPrintable(scene));
            return 2;
        }
    }
    return 0;
}
