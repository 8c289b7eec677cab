#pragma once

#include <QByteArrayView>

#include <array>

namespace orvanta {

// In the order the sections stand in the file.
enum class Section { Journal, MainForm, Additional };

// The file's side of a section: everything the reader and the save need to know about it.
struct SectionFormat
{
    Section section;
    QByteArrayView element;     // the section element under the root
    int valuesPerField;         // data code, name and, for the Main form, dictionary
    int firstValueNumber;       // P number of the first field's data code
    bool hasMarker;             // P1 holds a marker instead of a value
    bool keepsFoundMarker;      // this section's save writes the marker it found, not "1"
};

inline constexpr QByteArrayView kMarker = "1";

inline constexpr std::array<SectionFormat, 3> kSectionFormats = {{
    {Section::Journal, "POS1", 2, 2, true, false},
    {Section::MainForm, "POS2", 3, 1, false, true},
    {Section::Additional, "POS3", 2, 1, false, false},
}};

constexpr const SectionFormat &sectionFormat(Section section)
{
    return kSectionFormats[size_t(section)];
}

} // namespace orvanta
