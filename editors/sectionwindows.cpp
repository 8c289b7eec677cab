/*
 * Keeps one constexpr row per section and checks at compile time that the rows stand in section
 * order and that the controls they rely on are in their templates. sectionWindow() can then find a
 * row by plain indexing, and the row's own methods create its editor and picker and turn its
 * columns into Qt lists.
 */
#include "sectionwindows.h"

#include "fieldpicker.h"
#include "sectioneditor.h"

namespace orvanta {
namespace {

constexpr ListColumn kCodeColumn{"Данные", 150};
constexpr ListColumn kNameColumn{"Наименование", 280};
constexpr ListColumn kDictionaryColumn{"Словарь", 70};

// In the order of Section.
constexpr std::array<SectionWindow, 3> kTable = {{
    {Section::Journal, TemplateId::JournalEditor, TemplateId::JournalPicker, MainControl::Journal,
     {kCodeColumn, kNameColumn, kDictionaryColumn},
     sectionCatalogue(Section::Journal)},
    {Section::MainForm, TemplateId::MainFormEditor, TemplateId::MainFormPicker, MainControl::MainForm,
     {kCodeColumn, kNameColumn, kDictionaryColumn},
     sectionCatalogue(Section::MainForm)},
    {Section::Additional, TemplateId::AdditionalEditor, TemplateId::AdditionalPicker, MainControl::Additional,
     {kCodeColumn, kNameColumn, kDictionaryColumn},
     sectionCatalogue(Section::Additional)},
}};

// Compares each row's enum number with its index: the MainForm row stands at index 1, so
// Section::MainForm must be 1.
constexpr bool inSectionOrder()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (std::size_t(kTable[i].section) != i)
            return false;
    }
    return true;
}
static_assert(inSectionOrder(), "sectionWindow() looks sections up by their number");

// Each section's windows are built from templates that hold the controls they refer to.
constexpr bool templatesFit()
{
    for (const SectionWindow &window : kTable) {
        const ControlSet picker = namedControls(window.pickerTemplate);
        // The dictionary test is an equality, so it fails both ways: a box in the picker of a
        // section without dictionaries, or none where the section has them.
        if (!namedControls(window.editorTemplate).includes(kSectionEditorControls)
            || !picker.includes(kPickerControls)
            || picker.contains(PickerControl::Dictionary) != window.hasDictionary()
            || !namedControls(TemplateId::MainWindow).contains(window.mainWindowButton))
            return false;
    }
    return true;
}
static_assert(templatesFit(), "a section's window refers to a control its template lacks");

} // namespace

const std::array<SectionWindow, 3> kSectionWindows = kTable;

const SectionWindow &sectionWindow(Section section)
{
    // The index is not range-checked, so the section must be one of the table's three.
    return kSectionWindows[std::size_t(section)];
}

SectionEditor *SectionWindow::createEditor(QWidget *parent) const
{
    return new SectionEditor(section, parent);
}

FieldPicker *SectionWindow::createPicker(QWidget *parent) const
{
    return new FieldPicker(section, parent);
}

QStringList SectionWindow::columnTitles() const
{
    QStringList titles;
    // Stops at the section's values per field, not the array's size: with two values, the
    // dictionary column is left out, although every row fills it in.
    for (int i = 0; i < columnCount(); ++i)
        titles.append(QString::fromUtf8(columns[std::size_t(i)].title));
    return titles;
}

QList<int> SectionWindow::columnWidths() const
{
    QList<int> widths;
    // The same bound as in columnTitles(), so titles and widths pair up by index.
    for (int i = 0; i < columnCount(); ++i)
        widths.append(columns[std::size_t(i)].width);
    return widths;
}

} // namespace orvanta
