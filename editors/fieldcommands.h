#pragma once

#include "fieldrow.h"

#include <QList>
#include <QUndoCommand>

namespace orvanta {

class SectionRowModel;

// The steps of a section's history, each named for the undo and redo actions. Each works
// through the model, so that undoing a step changes what the save writes as well as what the
// list shows. A step the model refuses is marked obsolete, so that the history drops it instead
// of holding a step that did nothing.

class AddFieldCommand : public QUndoCommand
{
public:
    AddFieldCommand(SectionRowModel *model, int position, const DictFieldRow &field);
    void redo() override;
    void undo() override;

private:
    SectionRowModel *m_model;
    int m_position;
    DictFieldRow m_field;
};

// Deletes the given rows, one or several, as one step.
class DeleteFieldsCommand : public QUndoCommand
{
public:
    DeleteFieldsCommand(SectionRowModel *model, QList<int> rows);
    void redo() override;
    void undo() override;

private:
    SectionRowModel *m_model;
    QList<std::pair<int, DictFieldRow>> m_deleted; // in ascending order of rows
};

class ChangeFieldCommand : public QUndoCommand
{
public:
    ChangeFieldCommand(SectionRowModel *model, int row, const DictFieldRow &field);
    void redo() override;
    void undo() override;

private:
    SectionRowModel *m_model;
    int m_row;
    DictFieldRow m_before;
    DictFieldRow m_after;
};

class MoveFieldCommand : public QUndoCommand
{
public:
    MoveFieldCommand(SectionRowModel *model, int from, int to);
    void redo() override;
    void undo() override;

private:
    SectionRowModel *m_model;
    int m_from;
    int m_to;
};

} // namespace orvanta
