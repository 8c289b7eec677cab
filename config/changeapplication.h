#pragma once

// Carries changes that diff told between two files onto the fields of a third: what apply does
// to each section, fields matched by data code and values, not by row.
//
// - applyChanges() only reads: it returns the new rows and the conflicts, and writes nothing.
// - Where it reports a conflict, the rows it returns are of no use; the caller writes nothing.
// - On its own result it changes nothing (`*changed` false): a second apply is a no-op.

#include "fieldrow.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace orvanta {

// One step of diff's JSON for one section: what a change between two files asks of a third.
struct FieldChange
{
    enum Kind { Added, Removed, Changed, Moved };
    Kind kind = Added;
    FieldRow field; // the field added, removed or moved; for Changed the new values
    FieldRow old;   // for Changed, the values it had
    // For Added and Moved: the data code of the field before it in the second file, none when
    // it is first there.
    std::optional<QByteArray> after;
    qsizetype row = 0; // its row in the second file, from 1: the order in which fields are placed
};

struct ChangeConflict
{
    QByteArray code;
    FieldRow expected;
    std::optional<FieldRow> found; // none: no field of that data code stands there
    bool expectedNone = false;         // an added field's code was expected not to stand there
};

// `rows` with `changes` carried over, fields matched by data code and values, not by row: a
// step already done is skipped, a step that meets other values is a conflict (and the rows are
// then of no use). Fields that no step names keep their order; an added or moved field goes
// right after the first field of its `after` code, first when it has none, at the end when no
// field of that code stands. `*changed` tells whether any step was not done already.
SectionRows applyChanges(const SectionRows &rows, const QVector<FieldChange> &changes, QVector<ChangeConflict> *conflicts,
                         bool *changed);

} // namespace orvanta
