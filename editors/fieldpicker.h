#pragma once

// The field picker: the dialog in which a person picks or types a field's values.
//
// - Run it modally, then read field(): an empty data code means it was closed without a choice.
// - Its boxes refuse what a value may not hold (Cp1251Validator, after fieldvalue.h's rule).

#include "fieldrow.h"
#include "sections.h"
#include "templatedialog.h"

#include <QByteArray>

class QComboBox;
class QLineEdit;

namespace orvanta {

struct SectionWindow;

// The "Добавить" dialog, "Изменить" once given a field to change: a data code from the section's
// catalogue (or typed), a name and, where the section has one, a dictionary answer. The results,
// code page 1251, stay empty unless "Выбрать" or Enter closed the dialog; an empty name or
// dictionary comes back as "***".
class FieldPicker : public TemplateDialog
{
    Q_OBJECT

public:
    FieldPicker(Section section, QWidget *parent = nullptr);

    // Fills the boxes with a field's values before the run, for changing that field.
    void setField(const FieldRow &field);

    // What was chosen; an empty data code when the picker was closed without a choice.
    const FieldRow &field() const { return m_field; }

protected:
    // Enter, wherever the focus is but on "Выход", takes the field as "Выбрать" does.
    void okCommand() override;

private:

    const SectionWindow &m_window;
    QComboBox *m_dataCodeBox;
    QLineEdit *m_nameBox;
    QComboBox *m_dictionaryBox; // nullptr where the section has no dictionary
    FieldRow m_field;
};

} // namespace orvanta
