#pragma once

// The differences between the fields of one section in two files, as rows added, removed,
// changed and moved: what diff and --dry-run print and what apply reads back.
//
// - alignRows() only reads: it returns the changes in the order of the second file.
// - Rows count from 0 here; the commands print them from 1.

#include "fieldrow.h"

#include <QVector>

#include <utility>
#include <vector>

namespace orvanta {

// Pairs of positions (in a, in b) of a longest common subsequence of two sequences of numbers,
// in ascending order. Myers' O((N+M)D) bisection in linear space: files of a million fields
// that differ in a few places are compared in about the time they take to read.
std::vector<std::pair<qsizetype, qsizetype>> longestCommonSubsequence(const std::vector<int> &a,
                                                                      const std::vector<int> &b);

// One difference between the fields of a section in two files.
struct RowChange
{
    enum Kind { Added, Removed, Changed, Moved };
    Kind kind;
    qsizetype from = -1; // row in the first file, from 0; -1 for an added row
    qsizetype to = -1;   // row in the second file, from 0; -1 for a removed row
};

// What turns `a` into `b`: rows equal in content are matched first, in order (a longest common
// subsequence, so duplicated codes pair in the order they stand); a row equal to one left over
// on the other side moved; between matched rows, rows of the same data code and then those at
// the same place changed; left-over rows of one data code on both sides changed and moved; the
// rest were removed or added. In the order of `b`, a removed row where it stood.
QVector<RowChange> alignRows(const SectionRows &a, const SectionRows &b);

} // namespace orvanta
