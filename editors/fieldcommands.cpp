/*
 * Turns edits of a section's fields into undoable steps that act only through the model. A
 * constructor records the row numbers and field values that both directions need and changes
 * nothing itself; the change comes with redo(), which QUndoStack calls on push. Row numbers are
 * plain indexes, so a step is right only while the model stands as that step left it, which holds
 * when edits run in history order.
 */
#include "fieldcommands.h"

#include "codepage.h"
#include "sectionrowmodel.h"

#include <algorithm>

namespace orvanta {
namespace {

QString code(const DictFieldRow &field)
{
    return fromCp1251(field.dataCode);
}

} // namespace

// The row count itself is a valid position and appends: with 3 rows, 7 becomes 3. Clamping here
// gives undo() the same row that redo() filled.
AddFieldCommand::AddFieldCommand(SectionRowModel *model, int position, const DictFieldRow &field)
    : QUndoCommand(QStringLiteral("добавление поля %1").arg(code(field))),
      m_model(model), m_position(qBound(0, position, model->rowCount())), m_field(field)
{
}

void AddFieldCommand::redo()
{
    setObsolete(!m_model->insertField(m_position, m_field));
}

void AddFieldCommand::undo()
{
    setObsolete(!m_model->removeRows(m_position, 1));
}

DeleteFieldsCommand::DeleteFieldsCommand(SectionRowModel *model, QList<int> rows) : m_model(model)
{
    // Both directions rely on ascending, distinct rows: {4, 1, 4} becomes {1, 4}, so no row is
    // removed twice.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows)) {
        if (row >= 0 && row < model->rowCount())
            m_deleted.append({row, model->field(row)});
    }
    setText(m_deleted.size() == 1 ? QStringLiteral("удаление поля %1").arg(code(m_deleted.first().second))
                                  : QStringLiteral("удаление полей: %1").arg(m_deleted.size()));
}

void DeleteFieldsCommand::redo()
{
    // With no valid row the step is obsolete at once. The call stands before `&& done`, so a
    // refusal doesn't skip the remaining rows.
    bool done = !m_deleted.isEmpty();
    // From the bottom up, so that each row still stands where it was selected.
    for (auto it = m_deleted.crbegin(); it != m_deleted.crend(); ++it)
        done = m_model->removeRows(it->first, 1) && done;
    setObsolete(!done);
}

void DeleteFieldsCommand::undo()
{
    // Ascending order restores the indexes: with rows 1 and 4, putting 1 back first makes 4 the
    // right place again.
    bool done = true;
    for (const auto &[row, field] : std::as_const(m_deleted))
        done = m_model->insertField(row, field) && done;
    setObsolete(!done);
}

// The old field must be read before redo() overwrites it, so `row` has to exist already.
ChangeFieldCommand::ChangeFieldCommand(SectionRowModel *model, int row, const DictFieldRow &field)
    : QUndoCommand(QStringLiteral("изменение поля %1").arg(code(model->field(row)))),
      m_model(model), m_row(row), m_before(model->field(row)), m_after(field)
{
}

void ChangeFieldCommand::redo()
{
    setObsolete(!m_model->replaceField(m_row, m_after));
}

void ChangeFieldCommand::undo()
{
    setObsolete(!m_model->replaceField(m_row, m_before));
}

MoveFieldCommand::MoveFieldCommand(SectionRowModel *model, int from, int to)
    : QUndoCommand(QStringLiteral("перемещение поля %1").arg(code(model->field(from)))),
      m_model(model), m_from(from), m_to(to)
{
}

void MoveFieldCommand::redo()
{
    setObsolete(!m_model->moveField(m_from, m_to));
}

void MoveFieldCommand::undo()
{
    setObsolete(!m_model->moveField(m_to, m_from));
}

} // namespace orvanta
