#pragma once

#include "fieldrow.h"
#include "sections.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

class QWidget;

namespace orvanta {

class FieldPicker;
class SectionEditor;

struct ListColumn
{
    const char *title; // UTF-8
    int width;         // pixels
};

// Data codes a picker offers, in the order shown.
struct Catalogue
{
    const char *const *entries;
    std::size_t size;
    const char *const *begin() const { return entries; }
    const char *const *end() const { return entries + size; }
};

// The windows' side of a section; its file side is sectionFormat(section). The list shows one
// column per value of a field, and the picker has a dictionary box where fields have one.
struct SectionWindow
{
    Section section;
    int editorTemplate;
    int pickerTemplate;
    int mainWindowButton;
    std::array<ListColumn, 3> columns;
    Catalogue catalogue;
    bool exitEmptiesRows; // "Выход" drops the rows, not only the window
    SectionRows *rows;    // the section's row list
    SectionEditor *(*createEditor)(QWidget *parent);
    FieldPicker *(*createPicker)(QWidget *parent);

    int columnCount() const { return sectionFormat(section).valuesPerField; }
    bool hasDictionary() const { return columnCount() > 2; }
    QStringList columnTitles() const;
    QList<int> columnWidths() const;
};

extern const std::array<SectionWindow, 3> kSectionWindows;

const SectionWindow &sectionWindow(Section section);

// Control numbers of the section windows.
namespace SectionControl {
inline constexpr int Exit = 1003;
inline constexpr int Save = 1001;
inline constexpr int List = 1028;
inline constexpr int Add = 1029;
inline constexpr int Delete = 1026;
} // namespace SectionControl

namespace PickerControl {
inline constexpr int DataCode = 1005;
inline constexpr int Name = 1000;
inline constexpr int Dictionary = 1006;
inline constexpr int Choose = 1001;
inline constexpr int Exit = 1003;
} // namespace PickerControl

} // namespace orvanta
