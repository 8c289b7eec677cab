#pragma once

#include <QByteArrayView>
#include <QtGlobal>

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

    // The field (from 0) and the place in it (from 0) of value number `n`, at least firstValueNumber.
    // Divided by a constant: a reader takes this for every value.
    constexpr qint64 fieldOf(qint64 n) const
    {
        return valuesPerField == 3 ? (n - firstValueNumber) / 3 : (n - firstValueNumber) / 2;
    }
    constexpr int placeOf(qint64 n) const
    {
        return int(n - firstValueNumber - fieldOf(n) * valuesPerField);
    }

    // The fields that value elements up to number `highest` make, the last one made whole.
    constexpr qint64 fieldCount(qint64 highest) const
    {
        return highest < firstValueNumber ? 0 : fieldOf(highest) + 1;
    }
};

// What every save writes as the marker where the file holds none, or an empty one; a marker the
// file holds is written back as it is.
inline constexpr QByteArrayView kMarker = "1";

// The frame of every file: the declaration line, the root and the root's own text before the
// first section.
inline constexpr QByteArrayView kDeclarationLine = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
inline constexpr QByteArrayView kRootElement = "ZIRErire";
inline constexpr QByteArrayView kRootText = "VudaDov";

// Every section has two or three values a field (SectionFormat::fieldOf() counts on it).
inline constexpr std::array<SectionFormat, 3> kSectionFormats = {{
    {Section::Journal, "POS1", 2, 2, true},
    {Section::MainForm, "POS2", 3, 1, false},
    {Section::Additional, "POS3", 2, 1, false},
}};

static_assert([] {
    for (const SectionFormat &format : kSectionFormats) {
        if (format.valuesPerField != 2 && format.valuesPerField != 3)
            return false;
    }
    return true;
}());

constexpr const SectionFormat &sectionFormat(Section section)
{
    return kSectionFormats[size_t(section)];
}

} // namespace orvanta
