#include "sectioneditor.h"

#include "appresources.h"
#include "codepage.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "fieldcommands.h"
#include "fieldpicker.h"
#include "filemessages.h"
#include "messagebox.h"
#include "reportview.h"
#include "sectiondocument.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QUndoStack>

#include <memory>

namespace orvanta {

namespace {

// The editor's keys work wherever its focus is, not in the picker or a message box over it:
// it holds no text box they could be meant for.
QAction *addKeys(QWidget *window, QAction *action, const QList<QKeySequence> &keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window->addAction(action);
    return action;
}

void showCutShort(QWidget *owner, TextPlace zeroByte)
{
    showMessage(owner, cutShortText(zeroByte), QStringLiteral("Error file"), MessageIcon::None);
}

// A question of ours that Escape answers with "Нет" (or "Отмена" where it has one).
MessageAnswer ask(QWidget *owner, const QString &text, MessageButtons buttons, MessageAnswer preferred,
                  const QString &informativeText = QString())
{
    MessageRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = applicationTitle();
    request.icon = MessageIcon::Question;
    request.buttons = buttons;
    request.informativeText = informativeText;
    request.defaultAnswer = preferred;
    return showMessage(request);
}

} // namespace

SectionEditor::SectionEditor(Section section, QWidget *parent)
    : TemplateDialog(sectionWindow(section).editorTemplate, parent),
      m_window(sectionWindow(section)),
      m_list(control<ReportView>(SectionControl::List)),
      m_document(new SectionDocument(section, this)),
      m_caption(windowTitle())
{
    setObjectName(QStringLiteral("sectionEditor"));
    m_list->setObjectName(QStringLiteral("fieldList"));
    button(SectionControl::Exit)->setObjectName(QStringLiteral("exitButton"));
    button(SectionControl::Save)->setObjectName(QStringLiteral("saveButton"));
    button(SectionControl::Add)->setObjectName(QStringLiteral("addButton"));
    button(SectionControl::Delete)->setObjectName(QStringLiteral("deleteButton"));

    connect(button(SectionControl::Add), &QPushButton::clicked, this, &SectionEditor::addField);
    connect(button(SectionControl::Delete), &QPushButton::clicked, this, &SectionEditor::deleteSelectedFields);
    connect(button(SectionControl::Save), &QPushButton::clicked, this, [this] {
        if (save())
            done(Accepted);
    });
    connect(button(SectionControl::Exit), &QPushButton::clicked, this, [this] { cancelCommand(); });
    connect(m_list, &ReportView::doubleClicked, this,
            [this](const QModelIndex &index) { changeField(index.row()); });
    connect(m_list, &ReportView::rowDragged, this, &SectionEditor::dragFields);

    // Each acts on the selected rows, and on none while none is selected.
    const auto key = [this](const QList<QKeySequence> &keys, auto slot) {
        connect(addKeys(this, new QAction(this), keys), &QAction::triggered, this, slot);
    };
    key({Qt::Key_F2}, [this] { changeField(m_list->firstSelectedRow()); });
    key({Qt::Key_Delete}, [this] { deleteSelectedFields(); });
    key({Qt::Key_Insert}, [this] { addField(); });
    key({Qt::CTRL | Qt::Key_Up}, [this] { moveSelectedFields(-1); });
    key({Qt::CTRL | Qt::Key_Down}, [this] { moveSelectedFields(1); });
    // Both redo keys on every system, not only the one its conventions name.
    QUndoStack *history = m_document->undoStack();
    addKeys(this, history->createUndoAction(this), {Qt::CTRL | Qt::Key_Z});
    addKeys(this, history->createRedoAction(this), {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
}

Section SectionEditor::section() const
{
    return m_window.section;
}

bool SectionEditor::initDialog()
{
    setWindowIcon(resourceIcon(kWindowIcon));
    // Until opening is told, the list shows its columns without rows: read first, then listed.
    m_list->setModel(new SectionRowModel(m_window.columnTitles(), this));
    m_list->setColumnWidths(m_window.columnWidths());
    return true;
}

bool SectionEditor::load()
{
    m_opening = m_document->load(m_filePath);
    // A new file is told by the title, not a box: a mistyped name is seen before anything is
    // added to it.
    setWindowTitle(m_caption + (m_opening.newFile ? QStringLiteral(" — новый файл") : QString()));
    return m_opening.opened;
}

void SectionEditor::setSaveOptions(const SaveOptions &options)
{
    m_document->setSaveOptions(options);
}

QString SectionEditor::saveTarget() const
{
    const QString folder =
            m_saveFolder.isEmpty() ? QFileInfo(m_document->absoluteFilePath()).absolutePath() : m_saveFolder;
    return QDir(folder).absoluteFilePath(QString::fromLatin1(kConfigurationFileName));
}

void SectionEditor::dialogShown()
{
    // The focus on "Выход" is drawn from the start, as after a Tab, so that a keyboard user sees
    // what Space or Enter would press. Showing the window clears the mark, so it is set after.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget *focused = focusWidget())
        focused->update();
    // Shown without load(), as tests and benchmarks do: a file that cannot be listed closes it.
    if (!m_document->isLoaded() && !load()) {
        showMessage(this, loadError(), applicationTitle(), MessageIcon::Exclamation);
        done(Rejected);
        return;
    }
    tellOpening();
    showRows();
}

void SectionEditor::showRows()
{
    QAbstractItemModel *empty = m_list->model();
    QItemSelectionModel *emptySelection = m_list->selectionModel();
    m_list->setModel(m_document->model());
    m_list->setColumnWidths(m_window.columnWidths());
    delete emptySelection;
    if (empty != m_document->model())
        delete empty;
    m_listed = true;
}

void SectionEditor::tellOpening()
{
    if (!m_opening.cutShort.isEmpty())
        showMessage(this, m_opening.cutShort, QStringLiteral("Error file"), MessageIcon::None);
    if (!m_opening.losses.isEmpty())
        showMessage(this, m_opening.losses, applicationTitle(), MessageIcon::Exclamation);
}

// The picker's result; an empty data code when it was closed without one. `shown` fills its boxes.
FieldRow SectionEditor::runPicker(const FieldRow *shown)
{
    const std::unique_ptr<FieldPicker> picker(m_window.createPicker(this));
    if (shown)
        picker->setField(*shown);
    picker->exec();
    return picker->field();
}

void SectionEditor::addField()
{
    const FieldRow field = runPicker(nullptr);
    if (field.dataCode.isEmpty())
        return;
    const int selected = m_list->firstSelectedRow();
    SectionRowModel *model = m_document->model();
    m_document->undoStack()->push(
            new AddFieldCommand(model, selected >= 0 ? selected + 1 : model->rowCount(), field));
}

// "Удалить" and the Delete key alike: whatever is selected, by mouse or keys. The list shows no
// selection while it lacks the focus, so the question names what it deletes.
void SectionEditor::deleteSelectedFields()
{
    const QList<int> rows = m_list->selectedRowNumbers();
    if (rows.isEmpty())
        return;
    const SectionRowModel *model = m_document->model();
    QString question;
    if (rows.size() == 1) {
        question = QStringLiteral("Удалить выбранный файл: %1?").arg(fromCp1251(model->field(rows.first()).dataCode));
    } else {
        constexpr int kCodesNamed = 5;
        QStringList codes;
        for (int i = 0; i < rows.size() && i < kCodesNamed; ++i)
            codes.append(fromCp1251(model->field(rows.at(i)).dataCode));
        QString named = codes.join(QStringLiteral(", "));
        if (rows.size() > kCodesNamed)
            named += QStringLiteral(" и ещё %1").arg(rows.size() - kCodesNamed);
        question = QStringLiteral("Удалить выбранные поля: %1 (%2)?").arg(rows.size()).arg(named);
    }
    if (showMessage(this, question, QStringLiteral("Сообщение"), MessageIcon::Question, MessageButtons::OkCancel)
        == MessageAnswer::Ok) {
        m_document->undoStack()->push(new DeleteFieldsCommand(m_document->model(), rows));
    }
}

void SectionEditor::changeField(int row)
{
    if (row < 0 || row >= m_document->model()->rowCount())
        return;
    const bool fromList = m_list->hasFocus();
    const FieldRow before = m_document->model()->field(row);
    const FieldRow after = runPicker(&before);
    // The row just changed is to be seen selected, which the list shows only while it has the
    // focus; the window system may give it back to the button that had it before.
    if (fromList)
        m_list->setFocus(Qt::OtherFocusReason);
    // As with adding, a picker closed without a data code leaves everything as it was.
    if (after.dataCode.isEmpty() || after == before)
        return;
    m_document->undoStack()->push(new ChangeFieldCommand(m_document->model(), row, after));
}

void SectionEditor::moveSelectedFields(int by)
{
    pushMove(MoveFieldsCommand::byOne(m_document->model(), m_list->selectedRowNumbers(), by));
}

// Every selected row goes with the one dragged, to the place its drop line showed: above the
// row dropped on when dragged up, below it when dragged down.
void SectionEditor::dragFields(int from, int onto)
{
    QList<int> rows = m_list->selectedRowNumbers();
    if (!rows.contains(from))
        rows = {from};
    pushMove(MoveFieldsCommand::gathered(m_document->model(), rows, onto > from ? onto + 1 : onto));
}

// The selection and the current row follow the moved rows, as the view keeps them on them.
void SectionEditor::pushMove(std::unique_ptr<MoveFieldsCommand> move)
{
    if (!move)
        return;
    m_document->undoStack()->push(move.release());
    m_list->scrollTo(m_list->currentIndex());
}

// Saving over a Config.xml that is not the file read would replace fields the user never saw.
bool SectionEditor::mayReplace(const QString &target)
{
    if (!QFileInfo::exists(target) || m_document->isFileRead(target))
        return true;
    const QString source = QDir::toNativeSeparators(m_document->absoluteFilePath());
    const QString why = m_document->fingerprint().read
            ? QStringLiteral("Поля были прочитаны из другого файла: %1").arg(source)
            : QStringLiteral("Файл %1 не прочитан, другие разделы будут записаны пустыми.").arg(source);
    return ask(this, QStringLiteral("Заменить существующий файл?"), MessageButtons::YesNo, MessageAnswer::No,
               QDir::toNativeSeparators(target) + u'\n' + why)
            == MessageAnswer::Yes;
}

// While another program holds the lock, the editor waits with its events flowing and says who
// it waits for; "Отмена" gives up.
LockWait SectionEditor::lockWait(const QString &target, std::unique_ptr<WaitingBox> *box)
{
    return [this, target, box](const ConfigurationLock &lock) {
        const std::optional<LockHolder> holder = lock.holder();
        if (!*box)
            *box = std::make_unique<WaitingBox>(this, applicationTitle());
        const QString who = holder ? QStringLiteral("Файл записывает другая программа: %1, процесс %2")
                                             .arg(holder->program).arg(holder->pid)
                                   : QStringLiteral("Файл записывает другая программа.");
        (*box)->setText(who, QDir::toNativeSeparators(target));
        return (*box)->wait(ConfigurationLock::kPollMs);
    };
}

bool SectionEditor::save()
{
    // A save waiting for the lock lets events through: a second save or a close waits for it.
    if (m_saving)
        return false;
    const QScopedValueRollback<bool> saving(m_saving, true);
    const QString target = saveTarget();
    if (!mayReplace(target))
        return false;
    const QString source = QDir::toNativeSeparators(m_document->absoluteFilePath());
    std::unique_ptr<WaitingBox> waiting;
    const LockWait wait = lockWait(target, &waiting);
    SaveResult result = m_document->save(target, wait);
    for (;;) {
        waiting.reset();
        if (result.lockBusy)
            return false; // the user gave up waiting: the rows and their history stay
        if (result.sourceChanged && !result.sourceError.isEmpty() && m_document->fingerprint().read) {
            // Read before, unreadable now: the other sections as they were read are still here.
            QString why = failureReason(result.sourceFailure, result.sourceSystemError);
            if (why.endsWith(u'.'))
                why.chop(1);
            const QString question = QStringLiteral("Файл %1 больше не читается (%2). Записать раздел и остальные "
                                                    "разделы такими, какими они были прочитаны?")
                                             .arg(source, why);
            if (ask(this, question, MessageButtons::YesNo, MessageAnswer::No) != MessageAnswer::Yes)
                return false;
            result = m_document->save(target, wait, SectionDocument::OtherSections::AsRead);
            continue;
        }
        if (result.sourceChanged) {
            const QString question = QStringLiteral("Файл изменился после того, как был открыт. "
                                                    "Записать раздел \"%1\" поверх изменений?")
                                             .arg(m_caption);
            const QString informative = source + QStringLiteral("\nДругие разделы будут взяты из файла в его нынешнем виде.");
            if (ask(this, question, MessageButtons::YesNo, MessageAnswer::No, informative) != MessageAnswer::Yes)
                return false;
            // Asked once for what the file holds now; a change after this asks again.
            m_document->expectSource(result.sourceFingerprint);
            result = m_document->save(target, wait);
            continue;
        }
        break;
    }
    if (result.sourceCutShort)
        showCutShort(this, result.sourceZeroBytePlace);
    if (result.sourceMalformed) {
        showMessage(this, malformedMessage(source, result.sourceErrorPlace, result.sourceErrorStatus),
                    applicationTitle(), MessageIcon::Exclamation);
        return false;
    }
    if (!result.saved) {
        // The rows and their history stay, so the user can free the folder or the file and try again.
        showMessage(this, QStringLiteral("Couldn't create the file!"), applicationTitle(), MessageIcon::Exclamation,
                    MessageButtons::Ok, QDir::toNativeSeparators(target) + u'\n' + saveFailureReason(result));
        return false;
    }
    if (result.mayNotSurvivePowerLoss) {
        // The new file stands: the save is done, but the user should know it is not yet safe.
        showMessage(this, QStringLiteral("Файл записан, но его папку не удалось записать на диск: "
                                         "при сбое питания может вернуться прежний файл."),
                    applicationTitle(), MessageIcon::Exclamation, MessageButtons::Ok,
                    QDir::toNativeSeparators(target) + u'\n' + saveFailureReason(result));
    }
    m_saved = true;
    m_writtenPath = QDir::toNativeSeparators(target);
    return true;
}

void SectionEditor::closeAsking(int result)
{
    if (m_saving)
        return;
    if (m_document->isModified()) {
        switch (ask(this, QStringLiteral("Сохранить изменения?"), MessageButtons::YesNoCancel, MessageAnswer::Yes)) {
        case MessageAnswer::Yes:
            if (!save())
                return;
            result = Accepted;
            break;
        case MessageAnswer::No:
            break;
        default:
            return;
        }
    }
    done(result);
}

// Enter in the list changes the field, as F2 does; elsewhere it closes as Windows' OK does.
void SectionEditor::okCommand()
{
    if (m_list->hasFocus()) {
        changeField(m_list->firstSelectedRow());
        return;
    }
    closeAsking(Accepted);
}

void SectionEditor::cancelCommand()
{
    closeAsking(Rejected);
}

} // namespace orvanta
