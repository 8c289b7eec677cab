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

#include <memory>

namespace orvanta {

namespace {

void showCutShort(QWidget *owner)
{
    showMessage(owner, QString(), QStringLiteral("Error file"), MessageIcon::None);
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
    readSection();
    return true;
}

void SectionEditor::readSection()
{
    // Emptied first, so that a file that cannot be read shows an empty list.
    m_model->clear();
    const ConfigurationFile file = ConfigurationFile::load(m_filePath);
    if (file.isCutShort())
        showCutShort(this);
    if (file.isReadable())
        m_model->setFields(file.listedFields(m_window.section));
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
