#pragma once

// The windows' side of the three sections, one table: each section's editor and picker
// templates, the list's columns and the data codes its picker offers.
//
// - sectionWindow(section) gives a section's row; static_asserts check the table against the
//   templates it names.
// - The file's side of a section (its element, values per field, names) is sections.h's.

#include "catalogues.h"
#include "dialogtemplates.h"
#include "fieldrow.h"
#include "sections.h"

#include <QString>
#include <QStringList>

#include <array>

class QWidget;

namespace orvanta {

class FieldPicker;
class SectionEditor;

struct ListColumn
{
    const char *title; // UTF-8
    int width;         // pixels
};

// The windows' side of a section; its file side is sectionFormat(section). The list shows one
// column per value of a field, and the picker has a dictionary box where fields have one.
struct SectionWindow
{
    Section section;
    TemplateId editorTemplate;
    TemplateId pickerTemplate;
    MainControl::Id mainWindowButton;
    std::array<ListColumn, 3> columns;
    Catalogue catalogue;
    SectionEditor *createEditor(QWidget *parent) const;
    FieldPicker *createPicker(QWidget *parent) const;

    constexpr int columnCount() const { return sectionFormat(section).valuesPerField; }
    constexpr bool hasDictionary() const { return sectionFormat(section).hasDictionary(); }
    QStringList columnTitles() const;
    QList<int> columnWidths() const;
};

extern const std::array<SectionWindow, 3> kSectionWindows;

const SectionWindow &sectionWindow(Section section);

} // namespace orvanta
