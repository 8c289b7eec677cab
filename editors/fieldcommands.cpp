/*
 * Holds the undo steps that add, delete, change and move a section's fields, and works out the row
 * positions they need. A step takes its positions from the model as it stands at construction, so
 * the rows must not shift between building a step and pushing it, and redo and undo must then
 * alternate as a QUndoStack runs them. Lists of rows are first turned into runs of adjacent rows,
 * which deleting and moving hand to the model as blocks. What the model answers ends in
 * setObsolete(), which makes the stack drop a refused step.
 */
#include "fieldcommands.h"

#include "codepage.h"
#include "sectionrowmodel.h"

#include <algorithm>
#include <utility>

namespace orvanta {
namespace {

QString code(const FieldRow &field)
{
    return fromCp1251(field.dataCode);
}

struct RowRun
{
    int first;
    int count;
};

// The rows of the model among `rows`, as runs of adjacent rows from the top; a row given twice
// counts once.
QList<RowRun> runsOf(QList<int> rows, int rowCount)
{
    // Removing duplicates and joining runs both compare neighbours only, so the rows must be in
    // order first: 5, 2, 1, 2 becomes 1, 2, 5 and gives the runs {1, 2} and {5, 1}.
    if (!std::is_sorted(rows.cbegin(), rows.cend()))
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<RowRun> runs;
    for (const int row : std::as_const(rows)) {
        if (row < 0 || row >= rowCount)
            continue;
        if (!runs.isEmpty() && runs.last().first + runs.last().count == row)
            ++runs.last().count;
        else
            runs.append({row, 1});
    }
    return runs;
}

} // namespace

// A position outside the list is clamped: with 5 rows, -1 becomes 0 and 9 becomes 5, behind the
// last row. undo() removes the row at this same clamped position.
AddFieldCommand::AddFieldCommand(SectionRowModel *model, int position, const FieldRow &field)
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
    int count = 0;
    for (const RowRun &run : runsOf(std::move(rows), model->rowCount())) {
        m_runs.append({run.first, run.count, {}});
        count += run.count;
    }
    // A count of 1 means there is exactly one run, so first() has a row to name. With no valid row
    // the count is 0 and the other text is used.
    setText(count == 1 ? QStringLiteral("удаление поля %1").arg(code(model->field(m_runs.first().row)))
                       : QStringLiteral("удаление полей: %1").arg(count));
}

void DeleteFieldsCommand::redo()
{
    // Without runs there is nothing to delete, so the step starts as failed and is dropped.
    bool done = !m_runs.isEmpty();
    // From the bottom up, so that each run still stands where it was selected.
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it) {
        it->fields = m_model->takeRows(it->row, it->count);
        done = it->fields.size() == it->count && done;
    }
    setObsolete(!done);
}

// Goes from the top down, the reverse of redo(): with rows 1, 2 and 5 deleted, 1 and 2 must be
// back before 5 is the right place again. The exchange leaves each run empty for the next redo()
// to fill, and the insertion stands left of && so that one refusal does not skip the later runs.
void DeleteFieldsCommand::undo()
{
    bool done = true;
    for (Run &run : m_runs)
        done = m_model->insertFields(run.row, std::exchange(run.fields, {})) && done;
    setObsolete(!done);
}

// The old field is read before the first redo() replaces it, and the step is named by the old code
// even when the change gives a new one.
ChangeFieldCommand::ChangeFieldCommand(SectionRowModel *model, int row, const FieldRow &field)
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

std::unique_ptr<MoveFieldsCommand> MoveFieldsCommand::byOne(SectionRowModel *model, QList<int> rows, int by)
{
    const QList<RowRun> runs = runsOf(rows, model->rowCount());
    // The runs are in order, so only the first and last can stand at an end. One row there refuses
    // the whole move: with rows 0 and 4 given, moving up moves neither.
    if (runs.isEmpty() || (by != -1 && by != 1) || (by < 0 && runs.first().first == 0)
        || (by > 0 && runs.last().first + runs.last().count == model->rowCount()))
        return nullptr;
    // Runs stand apart by one row at least, so each moves past its neighbour without touching
    // another run.
    QList<BlockMove> moves;
    // The destination counts rows as they stand before the move, so going down needs one more: the
    // run {2, 2} goes to 1 for up and to 5 for down.
    for (const RowRun &run : runs)
        moves.append({run.first, run.count, by < 0 ? run.first - 1 : run.first + run.count + 1});
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<MoveFieldsCommand>(new MoveFieldsCommand(model, rows, std::move(moves)));
}

std::unique_ptr<MoveFieldsCommand> MoveFieldsCommand::gathered(SectionRowModel *model, QList<int> rows, int before)
{
    const QList<RowRun> runs = runsOf(rows, model->rowCount());
    if (runs.isEmpty() || before < 0 || before > model->rowCount())
        return nullptr;
    // The block grows upward from `before` with the runs above it, nearest first, and then
    // downward with those below it; a run that straddles `before` counts as two. None of these
    // moves shifts a run still to be moved.
    QList<RowRun> above;
    QList<RowRun> below;
    for (const RowRun &run : runs) {
        const int end = run.first + run.count;
        if (end <= before)
            above.append(run);
        else if (run.first >= before)
            below.append(run);
        else {
            above.append({run.first, before - run.first});
            below.append({before, end - before});
        }
    }
    // With rows 1, 4 and 5 and `before` 3, row 1 goes in front of 3, then 4 and 5 go in front of
    // 3, which leaves the old rows as 0, 2, 1, 4, 5, 3.
    QList<BlockMove> moves;
    int top = before;
    for (auto it = above.crbegin(); it != above.crend(); ++it) {
        // A run that already ends at the block stays where it is, but still raises the block's
        // top.
        if (it->first + it->count != top)
            moves.append({it->first, it->count, top});
        top -= it->count;
    }
    int bottom = before;
    for (const RowRun &run : std::as_const(below)) {
        if (run.first != bottom)
            moves.append({run.first, run.count, bottom});
        bottom += run.count;
    }
    if (moves.isEmpty())
        return nullptr;
    return std::unique_ptr<MoveFieldsCommand>(new MoveFieldsCommand(model, rows, std::move(moves)));
}

MoveFieldsCommand::MoveFieldsCommand(SectionRowModel *model, const QList<int> &rows, QList<BlockMove> moves)
    : m_model(model), m_moves(std::move(moves))
{
    // No move has been made yet, so the row numbers still find the field to name.
    const QList<RowRun> runs = runsOf(rows, model->rowCount());
    int count = 0;
    for (const RowRun &run : runs)
        count += run.count;
    setText(count == 1 ? QStringLiteral("перемещение поля %1").arg(code(model->field(runs.first().first)))
                       : QStringLiteral("перемещение полей: %1").arg(count));
}

void MoveFieldsCommand::redo()
{
    bool done = true;
    for (const BlockMove &move : std::as_const(m_moves))
        done = m_model->moveRows(QModelIndex(), move.from, move.count, QModelIndex(), move.destination) && done;
    setObsolete(!done);
}

void MoveFieldsCommand::undo()
{
    bool done = true;
    // Each move taken back: the rows now stand right above or below where they were put.
    for (auto it = m_moves.crbegin(); it != m_moves.crend(); ++it) {
        // A block moved down ends just above its destination: {1, 2, 5} now stands at 3 and goes
        // back in front of 1. One moved up stands at its destination, and the way back counts its
        // own rows: {4, 2, 1} goes from 1 to in front of 6.
        const bool down = it->destination > it->from;
        const int now = down ? it->destination - it->count : it->destination;
        const int back = down ? it->from : it->from + it->count;
        done = m_model->moveRows(QModelIndex(), now, it->count, QModelIndex(), back) && done;
    }
    setObsolete(!done);
}

} // namespace orvanta
