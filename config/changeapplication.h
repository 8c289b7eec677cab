#pragma once

// Applies the changes that diff found between two files to the fields of a third file, one
// section at a time; this is what apply does. Fields are matched by data code and values, not by
// row number, so the third file may differ from the first.
//
// - applyChanges() is a pure function: it returns the new rows and the conflicts, and writes
//   nothing.
// - When it reports a conflict, the rows it returns are meaningless and the caller must write
//   nothing.
// - Applying the same changes to its own result changes nothing (`*changed` is false), so running
//   apply twice is harmless.

#include "fieldrow.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace orvanta {

// One change of one section, as diff's JSON output describes it.
struct FieldChange
{
    enum Kind { Added, Removed, Changed, Moved };
    Kind kind = Added;
    FieldRow field; // the field added, removed or moved; for Changed the new values
    FieldRow old;   // for Changed, the values it had
    // For Added and Moved: the data code of the field before it in the second file; empty
    // (std::nullopt) when it is the first field there.
    std::optional<QByteArray> after;
    qsizetype row = 0; // its row in the second file, from 1: the order in which fields are placed
};

struct ChangeConflict
{
    QByteArray code;
    FieldRow expected;
    std::optional<FieldRow> found; // std::nullopt: the rows have no field of that data code
    bool expectedNone = false;     // an added field's data code was expected to be absent
};

// `rows` with `changes` applied, fields matched by data code and values, not by row. A change
// that is already done is skipped; a change that finds other values than it expects is a
// conflict. Fields that no change names keep their order. An added or moved field goes right
// after the first field whose data code is its `after`: first when `after` is empty, last when
// no field has that code. `*changed` tells whether any change was not already done.
SectionRows applyChanges(const SectionRows &rows, const QVector<FieldChange> &changes, QVector<ChangeConflict> *conflicts,
                         bool *changed);

} // namespace orvanta
