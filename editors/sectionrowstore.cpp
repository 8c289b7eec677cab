/*
 * Holds the single definition of each section's row list.
 */
#include "sectionrowstore.h"

namespace orvanta {

SectionRows mainFormRows;
SectionRows journalRows;
SectionRows additionalRows;

} // namespace orvanta
