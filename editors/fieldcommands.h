#pragma once

#include "fieldrow.h"

#include <QList>
#include <QUndoCommand>

#include <memory>

namespace orvanta {

class SectionRowModel;

// The steps of a section's history, each named for the undo and redo actions. Each works
// through the model, so that undoing a step changes what the save writes as well as what the
// list shows. A step the model refuses is marked obsolete, so that the history drops it instead
// of holding a step that did nothing.

class AddFieldCommand : public QUndoCommand
{
public:
    AddFieldCommand(SectionRowModel *model, int position, const FieldRow &field);
    void redo() override;
    void undo() override;

private:
    SectionRowModel *m_model;
    int m_position;
    FieldRow m_field;
};

// Deletes the given rows, one or several, as one step. Each run of adjacent rows goes with one
// removal, and comes back with one insertion: the views rebuild their map of the rows once a
// call, so deleting every row of a large section costs what one removal of them all costs. The
// rows deleted are kept as they were taken from the model, not copied.
class DeleteFieldsCommand : public QUndoCommand
{
public:
    DeleteFieldsCommand(SectionRowModel *model, QList<int> rows);
    void redo() override;
    void undo() override;

private:
    struct Run
    {
        int row;
        int count;
        SectionRows fields; // while deleted
    };
    SectionRowModel *m_model;
    QList<Run> m_runs; // in ascending order of rows
};

class ChangeFieldCommand : public QUndoCommand
{
public:
    ChangeFieldCommand(SectionRowModel *model, int row, const FieldRow &field);
    void redo() override;
    void undo() override;

private:
    SectionRowModel *m_model;
    int m_row;
    FieldRow m_before;
    FieldRow m_after;
};

// Moves several rows as one step, the others keeping their order. It is built as a few moves of
// blocks of adjacent rows through the model's moveRows(), one a run of the rows moved, so that
// the views keep the selection and the current row on the rows moved; undo makes the same moves
// back in reverse order.
class MoveFieldsCommand : public QUndoCommand
{
public:
    // Each of `rows` one place up (`by` -1) or down (+1). Nothing, nullptr, when none is given or
    // one of them already stands at that end of the list.
    static std::unique_ptr<MoveFieldsCommand> byOne(SectionRowModel *model, QList<int> rows, int by);
    // `rows` together, in their order, in front of the row that stood at `before` (rowCount() for
    // the end), as a drag and drop puts them. Nullptr when they stand so already.
    static std::unique_ptr<MoveFieldsCommand> gathered(SectionRowModel *model, QList<int> rows, int before);

    void redo() override;
    void undo() override;

private:
    // What moveRows() takes: `count` rows from `from` land in front of `destination`, counted
    // before the move.
    struct BlockMove
    {
        int from;
        int count;
        int destination;
    };
    MoveFieldsCommand(SectionRowModel *model, const QList<int> &rows, QList<BlockMove> moves);

    SectionRowModel *m_model;
    QList<BlockMove> m_moves;
};

} // namespace orvanta
