#pragma once

// The table of the three sections of Config.xml: how each one is written in the file (its
// element, values per field, first value number, marker) and the names that orvanta-cli and
// check's findings use for it.
//
// - Everything that differs between the sections is a column of kSectionFormats, read through
//   sectionFormat(); nothing else lists the sections' names or shapes.
// - sectionNamed() finds a section by its orvanta-cli name.

#include <QByteArrayView>
#include <QLatin1String>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>

namespace orvanta {

// In the order the sections stand in the file.
enum class Section { Journal, MainForm, Additional };

// One section: everything the reader and the save need to know about how it is written, and its
// names in messages and in orvanta-cli.
struct SectionFormat
{
    Section section;
    QByteArrayView element;     // the section element under the root
    int valuesPerField;         // data code, name and, for the Main form, dictionary
    int firstValueNumber;       // P number of the first field's data code
    bool hasMarker;             // P1 holds a marker instead of a value
    const char *name;           // as orvanta-cli's arguments and output name it
    const char *title;          // as check's findings name it

    constexpr bool hasDictionary() const { return valuesPerField > 2; }

    // The field (from 0) and the place within it (from 0) of value number `n`, which must be at
    // least firstValueNumber. The division is by a constant, since a reader calls this for every
    // value.
    constexpr qint64 fieldOf(qint64 n) const
    {
        return valuesPerField == 3 ? (n - firstValueNumber) / 3 : (n - firstValueNumber) / 2;
    }
    constexpr int placeOf(qint64 n) const
    {
        return int(n - firstValueNumber - fieldOf(n) * valuesPerField);
    }

    // The number of fields that value elements up to number `highest` make, counting a last
    // field that is only partly present as a whole one.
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

// Every section has two or three values per field (SectionFormat::fieldOf() counts on it).
inline constexpr std::array<SectionFormat, 3> kSectionFormats = {{
    {Section::Journal, "POS1", 2, 2, true, "journal", "Journal"},
    {Section::MainForm, "POS2", 3, 1, false, "main", "Main form"},
    {Section::Additional, "POS3", 2, 1, false, "additional", "Additional"},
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

// The section of that name (SectionFormat::name), none when no section has it.
inline std::optional<Section> sectionNamed(QStringView name)
{
    for (const SectionFormat &format : kSectionFormats) {
        if (name == QLatin1String(format.name))
            return format.section;
    }
    return std::nullopt;
}

} // namespace orvanta
