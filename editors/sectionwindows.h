#pragma once

#include "dialogtemplates.h"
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
