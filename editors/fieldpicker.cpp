/*
 * Builds the dialog for a field's values from its section's settings and turns what was typed into
 * a FieldRow. Text is Unicode in the boxes and code page 1251 in the row, so setField() converts
 * one way and okCommand() the other. The row is written only in okCommand(), so leaving the dialog
 * any other way keeps it empty, even after setField().
 */
#include "fieldpicker.h"

#include "appresources.h"
#include "codepage.h"
#include "codepagevalidator.h"
#include "fieldvalue.h"
#include "sectionwindows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace orvanta {
namespace {

// A combo box that was empty selects the first entry it gets, so the reset must follow addItems().
// The box has to be editable.
void fill(QComboBox *box, const QStringList &entries)
{
    box->addItems(entries);
    // Nothing is preselected: the edit field starts empty.
    box->setCurrentIndex(-1);
    box->clearEditText();
}

} // namespace

// m_window is declared before the boxes, so it is already set when the dictionary box asks it
// whether the section has one.
FieldPicker::FieldPicker(Section section, QWidget *parent)
    : TemplateDialog(sectionWindow(section).pickerTemplate, parent),
      m_window(sectionWindow(section)),
      m_dataCodeBox(control<QComboBox>(PickerControl::DataCode)),
      m_nameBox(control<QLineEdit>(PickerControl::Name)),
      m_dictionaryBox(m_window.hasDictionary() ? control<QComboBox>(PickerControl::Dictionary) : nullptr)
{
    setObjectName(QStringLiteral("fieldPicker"));
    setWindowIcon(resourceIcon(kWindowIcon));
    m_dataCodeBox->setObjectName(QStringLiteral("dataCodeBox"));
    m_nameBox->setObjectName(QStringLiteral("nameBox"));
    button(PickerControl::Choose)->setObjectName(QStringLiteral("chooseButton"));
    button(PickerControl::Exit)->setObjectName(QStringLiteral("exitButton"));

    // One validator serves all the boxes; the dialog is its parent and deletes it.
    auto *validator = new Cp1251Validator(this);
    QStringList codes;
    for (const char *code : m_window.catalogue)
        codes.append(QString::fromUtf8(code));
    fill(m_dataCodeBox, codes);
    setTextValidator(PickerControl::DataCode, validator);
    setTextValidator(PickerControl::Name, validator);
    if (m_dictionaryBox) {
        m_dictionaryBox->setObjectName(QStringLiteral("dictionaryBox"));
        // These are suggestions: okCommand() reads the box's text, not its index.
        fill(m_dictionaryBox, {QStringLiteral("Да"), QStringLiteral("Нет")});
        setTextValidator(PickerControl::Dictionary, validator);
    }

    connect(button(PickerControl::Choose), &QPushButton::clicked, this, [this] { okCommand(); });
    connect(button(PickerControl::Exit), &QPushButton::clicked, this, [this] { cancelCommand(); });
}

void FieldPicker::setField(const FieldRow &field)
{
    setWindowTitle(QStringLiteral("Изменить"));
    m_dataCodeBox->setEditText(fromCp1251(field.dataCode));
    // Typing replaces the code, as in any box whose text is offered for a change.
    m_dataCodeBox->lineEdit()->selectAll();
    m_nameBox->setText(fromCp1251(field.name));
    if (m_dictionaryBox)
        m_dictionaryBox->setEditText(fromCp1251(field.dictionary));
}

// An empty data code is kept empty, since callers read that as no choice; only the name and the
// dictionary go through orLeftEmpty(). The base class is called last, so m_field is complete when
// it takes the OK.
void FieldPicker::okCommand()
{
    m_field.dataCode = toCp1251(m_dataCodeBox->currentText());
    m_field.name = orLeftEmpty(toCp1251(m_nameBox->text()));
    if (m_dictionaryBox)
        m_field.dictionary = orLeftEmpty(toCp1251(m_dictionaryBox->currentText()));
    TemplateDialog::okCommand();
}

} // namespace orvanta
