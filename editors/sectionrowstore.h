#pragma once

#include "fieldrow.h"
#include "sections.h"

namespace orvanta {

// The fields of each section while it is edited. They live for the whole run, outside the
// editor windows, which exist for one modal run each.
extern SectionRows mainFormRows;
extern SectionRows journalRows;
extern SectionRows additionalRows;

} // namespace orvanta
