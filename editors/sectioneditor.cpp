#include "sectioneditor.h"

#include "appresources.h"
#include "codepage.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "fieldpicker.h"
#include "messagebox.h"
#include "reportview.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QDir>
#include <QPushButton>
#include <QStringList>

#include <memory>

namespace orvanta {

namespace {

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
      m_model(new SectionRowModel(m_window.rows, m_window.columnTitles(), this))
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

void SectionEditor::addField()
{
    DictFieldRow field;
    {
        const std::unique_ptr<FieldPicker> picker(m_window.createPicker(this));
        picker->exec();
        field.dataCode = picker->dataCode();
        field.name = picker->name();
        field.dictionary = picker->dictionary();
    }
    if (field.dataCode.isEmpty())
        return;
    const int selected = m_list->firstSelectedRow();
    m_model->insertField(selected >= 0 ? selected + 1 : m_model->rowCount(), field);
}

void SectionEditor::deleteField()
{
    const int row = m_selectedCode.isEmpty() ? -1 : m_list->firstSelectedRow();
    m_selectedCode.clear();
    if (row < 0)
        return;
    const QString question = QStringLiteral("Удалить выбранный файл: ")
            + fromCp1251(m_model->field(row).dataCode) + QStringLiteral("?");
    if (showMessage(this, question, QStringLiteral("Сообщение"), MessageIcon::Question,
                    MessageButtons::OkCancel)
        == MessageAnswer::Ok) {
        m_model->removeRows(row, 1);
    }
}

void SectionEditor::save()
{
    const SaveResult result = saveConfiguration(m_window.section, *m_window.rows, m_filePath);
    if (result.sourceCutShort)
        showCutShort(this);
    if (result.sourceMalformed) {
        showMessage(this, malformedMessage(m_filePath, result.sourceErrorPlace, result.sourceErrorReason),
                    applicationTitle(), MessageIcon::Exclamation);
        return;
    }
    if (!result.saved) {
        // The rows stay as they are, so the user can free the folder or the file and try again.
        showMessage(this, QStringLiteral("Couldn't create the file!"), applicationTitle(),
                    MessageIcon::Exclamation);
        return;
    }
    m_saved = 1;
    m_writtenPath = QDir::toNativeSeparators(
            QDir::current().absoluteFilePath(QString::fromLatin1(kConfigurationFileName)));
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
