#include "sectioneditor.h"

#include "appresources.h"
#include "codepage.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "fieldcommands.h"
#include "fieldpicker.h"
#include "messagebox.h"
#include "reportview.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QUndoStack>
#include <QStringList>

#include <memory>

namespace orvanta {

namespace {

// Keys work where `context` says: in the list while it has the focus, or anywhere in the window.
QAction *addKeys(QWidget *widget, QAction *action, const QList<QKeySequence> &keys,
                 Qt::ShortcutContext context)
{
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    widget->addAction(action);
    return action;
}

void showCutShort(QWidget *owner)
{
    showMessage(owner, QString(), QStringLiteral("Error file"), MessageIcon::None);
}

QString malformedMessage(const QString &path, TextPlace place, const QByteArray &reason)
{
    return QStringLiteral("Ошибка в файле %1\nСтрока %2, столбец %3: %4")
            .arg(QDir::toNativeSeparators(path)).arg(place.line).arg(place.column)
            .arg(QString::fromLatin1(reason));
}

// What a save of `section` would not write back of the file; empty when it writes back all.
QString lossMessage(const ConfigurationFile &file, const SectionContent &section)
{
    QStringList lines;
    if (const qsizetype behind = section.behindEnd)
        lines << QStringLiteral("Файл содержит поля за концом раздела: %1. Они будут потеряны при сохранении.").arg(behind);
    if (const qsizetype replaced = file.replacedCharacters().size())
        lines << QStringLiteral("Символов вне кодовой страницы 1251: %1. При сохранении они станут знаками \"?\".").arg(replaced);
    if (file.textBehindZeroAt() >= 0)
        lines << QStringLiteral("Текст за нулевым байтом будет потерян при сохранении.");
    return lines.join(u'\n');
}

} // namespace

SectionEditor::SectionEditor(Section section, QWidget *parent)
    : TemplateDialog(sectionWindow(section).editorTemplate, parent),
      m_window(sectionWindow(section)),
      m_list(control<ReportView>(SectionControl::List)),
      m_model(new SectionRowModel(m_window.rows, m_window.columnTitles(), this)),
      m_history(new QUndoStack(this))
{
    setObjectName(QStringLiteral("sectionEditor"));
    m_list->setObjectName(QStringLiteral("fieldList"));
    button(SectionControl::Exit)->setObjectName(QStringLiteral("exitButton"));
    button(SectionControl::Save)->setObjectName(QStringLiteral("saveButton"));
    button(SectionControl::Add)->setObjectName(QStringLiteral("addButton"));
    button(SectionControl::Delete)->setObjectName(QStringLiteral("deleteButton"));

    connect(button(SectionControl::Add), &QPushButton::clicked, this, &SectionEditor::addField);
    connect(button(SectionControl::Delete), &QPushButton::clicked, this, &SectionEditor::deleteField);
    connect(button(SectionControl::Save), &QPushButton::clicked, this, &SectionEditor::save);
    connect(button(SectionControl::Exit), &QPushButton::clicked, this, &SectionEditor::exit);
    connect(m_list, &ReportView::listClicked, this, &SectionEditor::listClicked);
    connect(m_list, &ReportView::doubleClicked, this,
            [this](const QModelIndex &index) { changeField(index.row()); });
    connect(m_list, &ReportView::rowDragged, this, &SectionEditor::moveField);

    const auto inList = [this](const QList<QKeySequence> &keys, auto slot) {
        QAction *action = addKeys(m_list, new QAction(m_list), keys, Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, slot);
    };
    inList({Qt::Key_F2}, [this] { changeField(m_list->firstSelectedRow()); });
    inList({Qt::Key_Delete}, [this] { deleteSelectedField(); });
    inList({Qt::Key_Insert}, [this] { addField(); });
    inList({Qt::CTRL | Qt::Key_Up}, [this] { moveSelectedField(-1); });
    inList({Qt::CTRL | Qt::Key_Down}, [this] { moveSelectedField(1); });
    // Both redo keys on every system, not only the one its conventions name.
    addKeys(this, m_history->createUndoAction(this), {Qt::CTRL | Qt::Key_Z}, Qt::WidgetWithChildrenShortcut);
    addKeys(this, m_history->createRedoAction(this), {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
            Qt::WidgetWithChildrenShortcut);
}

Section SectionEditor::section() const
{
    return m_window.section;
}

bool SectionEditor::initDialog()
{
    setWindowIcon(resourceIcon(kWindowIcon));
    m_list->setModel(m_model);
    m_list->setColumnWidths(m_window.columnWidths());
    // Emptied first, so that a file that cannot be read shows an empty list.
    m_model->clear();
    return true;
}

bool SectionEditor::load()
{
    m_file = ConfigurationFile::load(m_filePath);
    return !m_file->isMalformed();
}

QString SectionEditor::loadError() const
{
    if (!m_file || !m_file->isMalformed())
        return QString();
    return malformedMessage(m_filePath, m_file->errorPlace(), m_file->errorReason());
}

void SectionEditor::dialogShown()
{
    // Shown without load(), as tests and benchmarks do: a file that is not well-formed closes it.
    if (!m_file && !load()) {
        showMessage(this, loadError(), applicationTitle(), MessageIcon::Exclamation);
        m_file.reset();
        cancelCommand();
        return;
    }
    listSection();
}

void SectionEditor::listSection()
{
    const ConfigurationFile file = std::move(*m_file);
    m_file.reset();
    if (file.isCutShort())
        showCutShort(this);
    if (file.isReadable()) {
        SectionContent content = file.section(m_window.section);
        const QString losses = lossMessage(file, content);
        if (!losses.isEmpty())
            showMessage(this, losses, applicationTitle(), MessageIcon::Exclamation);
        m_model->setFields(ConfigurationFile::listedFields(std::move(content)));
    }
    m_listed = true;
}

void SectionEditor::listClicked()
{
    const int row = m_list->firstSelectedRow();
    m_selectedCode = row >= 0 ? m_model->field(row).dataCode : QByteArray();
}

// The picker's result; an empty data code when it was closed without one. `shown` fills its boxes.
DictFieldRow SectionEditor::runPicker(const DictFieldRow *shown)
{
    const std::unique_ptr<FieldPicker> picker(m_window.createPicker(this));
    if (shown)
        picker->setField(*shown);
    picker->exec();
    return picker->field();
}

void SectionEditor::addField()
{
    const DictFieldRow field = runPicker(nullptr);
    if (field.dataCode.isEmpty())
        return;
    const int selected = m_list->firstSelectedRow();
    m_history->push(new AddFieldCommand(m_model, selected >= 0 ? selected + 1 : m_model->rowCount(), field));
}

// "Удалить" acts only after a click in the list; the Delete key on whatever row is selected.
void SectionEditor::deleteField()
{
    confirmAndDelete(m_selectedCode.isEmpty() ? -1 : m_list->firstSelectedRow());
}

void SectionEditor::deleteSelectedField()
{
    confirmAndDelete(m_list->firstSelectedRow());
}

void SectionEditor::confirmAndDelete(int row)
{
    m_selectedCode.clear();
    if (row < 0)
        return;
    const QString question = QStringLiteral("Удалить выбранный файл: ")
            + fromCp1251(m_model->field(row).dataCode) + QStringLiteral("?");
    if (showMessage(this, question, QStringLiteral("Сообщение"), MessageIcon::Question,
                    MessageButtons::OkCancel)
        == MessageAnswer::Ok) {
        m_history->push(new DeleteFieldCommand(m_model, row));
    }
}

void SectionEditor::changeField(int row)
{
    if (row < 0)
        return;
    const DictFieldRow before = m_model->field(row);
    const DictFieldRow after = runPicker(&before);
    // As with adding, a picker closed without a data code leaves everything as it was.
    if (after.dataCode.isEmpty() || after == before)
        return;
    m_history->push(new ChangeFieldCommand(m_model, row, after));
}

void SectionEditor::moveSelectedField(int by)
{
    const int row = m_list->firstSelectedRow();
    if (row >= 0 && row + by >= 0 && row + by < m_model->rowCount())
        moveField(row, row + by);
}

// The selection and the current row follow the moved row, as the view keeps them on it.
void SectionEditor::moveField(int from, int to)
{
    m_history->push(new MoveFieldCommand(m_model, from, to));
    m_list->scrollTo(m_model->index(to, 0));
}

void SectionEditor::save()
{
    const QString target = QDir::current().absoluteFilePath(QString::fromLatin1(kConfigurationFileName));
    const SaveResult result = saveConfiguration(m_window.section, *m_window.rows, m_filePath, target);
    if (result.sourceCutShort)
        showCutShort(this);
    if (result.sourceMalformed) {
        showMessage(this, malformedMessage(m_filePath, result.sourceErrorPlace, result.sourceErrorReason),
                    applicationTitle(), MessageIcon::Exclamation);
        return;
    }
    if (!result.saved) {
        // The rows and their history stay, so the user can free the folder or the file and try again.
        showMessage(this, QStringLiteral("Couldn't create the file!"), applicationTitle(),
                    MessageIcon::Exclamation, MessageButtons::Ok,
                    QDir::toNativeSeparators(target) + u'\n' + result.errorString);
        return;
    }
    m_saved = 1;
    m_writtenPath = QDir::toNativeSeparators(target);
    m_model->clear();
    okCommand();
}

void SectionEditor::exit()
{
    if (m_window.exitEmptiesRows)
        m_model->clear();
    cancelCommand();
}

} // namespace orvanta
