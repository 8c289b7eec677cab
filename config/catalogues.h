#pragma once

#include "sections.h"

#include <cstddef>
#include <iterator>

namespace orvanta {

// The data codes that a section's field picker offers, and that a workbook's code column offers
// as its drop-down, in the order shown (UTF-8, which is ASCII here).
struct Catalogue
{
    const char *const *entries;
    std::size_t size;
    const char *const *begin() const { return entries; }
    const char *const *end() const { return entries + size; }
};

inline constexpr const char *kDatedCatalogue[] = {
    "Number", "Date", "Date1", "Date2", "Date3", "Date4", "Date5", "Date6", "Date/Time7", "Date/Time8",
    "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8", "Text9", "Text10",
    "Number1", "Number2", "Number3", "Number4", "Number5", "Number6", "Number7", "Number8", "Number9",
    "Number10",
};

inline constexpr const char *kPlainCatalogue[] = {
    "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8", "Text9", "Text10",
    "Number1", "Number2", "Number3", "Number4", "Number5", "Number6", "Number7", "Number8", "Number9",
    "Number10",
};

// The Journal and the Main form offer dates; the Additional screen does not.
constexpr Catalogue sectionCatalogue(Section section)
{
    return section == Section::Additional ? Catalogue{kPlainCatalogue, std::size(kPlainCatalogue)}
                                          : Catalogue{kDatedCatalogue, std::size(kDatedCatalogue)};
}

} // namespace orvanta
