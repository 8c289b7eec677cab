#pragma once

#include "fieldrow.h"

#include <QUndoCommand>

namespace orvanta {

class SectionRowModel;

// The steps of an editor's history. Each works through the model on the section's row list, so
// that undoing a step changes what the save writes as well as what the list shows.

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

class DeleteFieldCommand : public QUndoCommand
{
public:
    DeleteFieldCommand(SectionRowModel *model, int row);
    void redo() override;
    void undo() override;

private:
    SectionRowModel *m_model;
    int m_row;
    DictFieldRow m_field;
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
