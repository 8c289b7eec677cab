#include "fieldcommands.h"

#include "sectionrowmodel.h"

namespace orvanta {

AddFieldCommand::AddFieldCommand(SectionRowModel *model, int position, const DictFieldRow &field)
    : m_model(model), m_position(qBound(0, position, model->rowCount())), m_field(field)
{
}

void AddFieldCommand::redo()
{
    m_model->insertField(m_position, m_field);
}

void AddFieldCommand::undo()
{
    m_model->removeRows(m_position, 1);
}

DeleteFieldCommand::DeleteFieldCommand(SectionRowModel *model, int row)
    : m_model(model), m_row(row), m_field(model->field(row))
{
}

void DeleteFieldCommand::redo()
{
    m_model->removeRows(m_row, 1);
}

void DeleteFieldCommand::undo()
{
    m_model->insertField(m_row, m_field);
}

ChangeFieldCommand::ChangeFieldCommand(SectionRowModel *model, int row, const DictFieldRow &field)
    : m_model(model), m_row(row), m_before(model->field(row)), m_after(field)
{
}

void ChangeFieldCommand::redo()
{
    m_model->replaceField(m_row, m_after);
}

void ChangeFieldCommand::undo()
{
    m_model->replaceField(m_row, m_before);
}

MoveFieldCommand::MoveFieldCommand(SectionRowModel *model, int from, int to)
    : m_model(model), m_from(from), m_to(to)
{
}

void MoveFieldCommand::redo()
{
    m_model->moveField(m_from, m_to);
}

void MoveFieldCommand::undo()
{
    m_model->moveField(m_to, m_from);
}

} // namespace orvanta
