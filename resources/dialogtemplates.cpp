/*
 * Holds the layouts of the eight windows as constant tables and hands them out by TemplateId.
 * Control tables come first, then kTemplates ties them to captions, sizes and styles; several
 * entries share one control table. The constexpr functions below compare these tables with the
 * lists in kNamedControls during compilation, so a mismatch stops the build. At run time only
 * dialogTemplate() is left, a plain array lookup that relies on the order checked there.
 */
#include "dialogtemplates.h"

#include <iterator>

namespace orvanta {
namespace {

using K = ControlKind;
namespace S = ControlStyle;
namespace D = DialogStyle;

// "MS Shell Dlg" is a logical name that Windows maps to a real font. Dialog units are measured
// from the dialog's font, so another family or point size would rescale the layouts too.
constexpr const char *kShellDlg = "MS Shell Dlg";

// Only the icon row gives the last field, image: 128 is kAboutIcon. Rows that leave it out get 0.
constexpr ControlTemplate kAbout[] = {
    {kStaticId, K::Icon, nullptr, 7, 7, 20, 20, 0, 128},
    {kStaticId, K::Static, "Orvanta Version 1.0", 40, 10, 119, 8, 0},
    {kIdOk, K::DefPushButton, "OK", 178, 7, 50, 16, S::TabStop},
};

// Control numbers are unique only within one dialog: 1003 is Additional here but Exit in the
// section editors.
constexpr ControlTemplate kMainWindow[] = {
    {kStaticId, K::GroupBox, "Конфигурационный файл", 7, 7, 369, 31, 0},
    {kStaticId, K::Static, "Файл:", 14, 20, 21, 8, 0},
    {MainControl::Path, K::Edit, nullptr, 41, 19, 302, 14, S::Border | S::TabStop | S::AutoHScroll},
    {MainControl::Choose, K::PushButton, "...", 349, 19, 21, 14, S::TabStop},
    {kStaticId, K::GroupBox, "Разделы", 7, 44, 370, 42, 0},
    {MainControl::MainForm, K::PushButton, "Главная форма", 107, 61, 82, 14, S::TabStop},
    {MainControl::Journal, K::PushButton, "Журнал", 17, 61, 82, 14, S::TabStop},
    {MainControl::Additional, K::PushButton, "Дополнительно", 197, 61, 82, 14, S::TabStop},
};

// The three section editors share one set of controls.
constexpr ControlTemplate kEditor[] = {
    {SectionControl::Exit, K::PushButton, "Выход", 287, 217, 50, 14, S::TabStop},
    {kStaticId, K::GroupBox, "Поля формы", 7, 7, 374, 231, 0},
    {SectionControl::Save, K::PushButton, "Запомнить", 235, 217, 50, 14, S::TabStop},
    {SectionControl::List, K::ListView, nullptr, 16, 19, 354, 186,
     S::Report | S::AlignLeft | S::Border | S::TabStop},
    {SectionControl::Add, K::PushButton, "Добавить", 131, 217, 50, 14, S::TabStop},
    {SectionControl::Delete, K::PushButton, "Удалить", 183, 217, 50, 14, S::TabStop},
};

constexpr unsigned kPickerCombo = S::DropDown | S::VScroll | S::TabStop;

constexpr ControlTemplate kPickerWithDictionary[] = {
    {kStaticId, K::GroupBox, nullptr, 7, 7, 201, 101, 0},
    {kStaticId, K::Static, "Данные:", 15, 20, 35, 8, 0},
    {PickerControl::DataCode, K::ComboBox, nullptr, 72, 17, 121, 95, kPickerCombo},
    {kStaticId, K::Static, "Наименование:", 15, 40, 52, 8, 0},
    {PickerControl::Name, K::Edit, nullptr, 71, 38, 121, 12, S::Border | S::TabStop | S::AutoHScroll},
    {kStaticId, K::Static, "Словарь:", 15, 62, 32, 8, 0},
    {PickerControl::Dictionary, K::ComboBox, nullptr, 71, 59, 121, 52, kPickerCombo},
    {PickerControl::Choose, K::PushButton, "Выбрать", 87, 84, 50, 14, S::TabStop},
    {PickerControl::Exit, K::PushButton, "Выход", 144, 84, 50, 14, S::TabStop},
};

// Same places and numbers as kPickerWithDictionary, without the dictionary's label and box; the
// gap between the name and the buttons stays.
constexpr ControlTemplate kPicker[] = {
    {kStaticId, K::GroupBox, nullptr, 7, 7, 201, 101, 0},
    {kStaticId, K::Static, "Данные:", 15, 20, 35, 8, 0},
    {PickerControl::DataCode, K::ComboBox, nullptr, 72, 17, 121, 95, kPickerCombo},
    {kStaticId, K::Static, "Наименование:", 15, 40, 52, 8, 0},
    {PickerControl::Name, K::Edit, nullptr, 71, 38, 121, 12, S::Border | S::TabStop | S::AutoHScroll},
    {PickerControl::Choose, K::PushButton, "Выбрать", 87, 84, 50, 14, S::TabStop},
    {PickerControl::Exit, K::PushButton, "Выход", 144, 84, 50, 14, S::TabStop},
};

constexpr unsigned kWindow = D::Caption | D::SysMenu;

// Fills two fields, controls and controlCount, from one name, so the count follows the table when
// rows are added. std::size needs the array itself; a pointer would not compile.
#define ORVANTA_CONTROLS(table) table, std::size(table)
using T = TemplateId;
// In the order of TemplateId.
constexpr std::array<DialogTemplate, std::size_t(T::Count)> kTemplates = {{
    {T::About, "О программе ...", 235, 55, kShellDlg, 8, kWindow | D::ModalFrame, ORVANTA_CONTROLS(kAbout)},
    {T::MainWindow, "Orvanta - Brisvane (V1.0)", 384, 106, kShellDlg, 8, kWindow | D::Visible | D::AppWindow,
     ORVANTA_CONTROLS(kMainWindow)},
    {T::MainFormEditor, "Главная форма", 388, 254, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kEditor)},
    {T::MainFormPicker, "Добавить", 216, 118, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kPickerWithDictionary)},
    {T::JournalEditor, "Журнал", 388, 254, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kEditor)},
    {T::JournalPicker, "Добавить", 216, 118, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kPicker)},
    {T::AdditionalEditor, "Дополнительно", 388, 254, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kEditor)},
    {T::AdditionalPicker, "Добавить", 216, 118, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kPicker)},
}};
#undef ORVANTA_CONTROLS

// A default push button and an ordinary one are the same kind of widget.
constexpr bool sameWidget(ControlKind a, ControlKind b)
{
    // Both sides are mapped, so turning the About box's OK into a PushButton would still match its
    // DefPushButton entry. Other kinds must be equal.
    const auto widget = [](ControlKind k) { return k == K::DefPushButton ? K::PushButton : k; };
    return widget(a) == widget(b);
}

// Whether the template holds each control of its list exactly once, of the kind its window
// expects, and no other numbered control.
constexpr bool holdsItsNamedControls(const DialogTemplate &dialog)
{
    const ControlSet named = namedControls(dialog.id);
    for (const NamedControl &n : named) {
        // A right kind adds 1 and a wrong one 2, so 1 can only mean a single match: a missing
        // control gives 0, a duplicate or a wrong kind at least 2.
        int found = 0;
        for (const ControlTemplate &control : dialog) {
            if (control.id == n.id)
                found += sameWidget(control.kind, n.kind) ? 1 : 2;
        }
        if (found != 1)
            return false;
    }
    // The loop above does not notice extra controls, but the count does: kMainWindow has 8 rows, 5
    // of them numbered, and its list has 5 entries. A sixth number would fail here.
    std::size_t numbered = 0;
    for (const ControlTemplate &control : dialog)
        numbered += control.id != kStaticId ? 1 : 0;
    return numbered == named.size;
}

constexpr bool everyTemplateHoldsItsNamedControls()
{
    for (std::size_t i = 0; i < kTemplates.size(); ++i) {
        // The id is compared first, because the control check picks its list by that id. An entry
        // left out at the end of kTemplates would be zero-filled, read as About and fail here.
        if (kTemplates[i].id != TemplateId(i) || !holdsItsNamedControls(kTemplates[i]))
            return false;
    }
    return true;
}
// A numbered control added to or removed from a table needs the same change in its list in
// dialogtemplates.h, or the build stops here.
static_assert(everyTemplateHoldsItsNamedControls(),
              "a template stands out of order or lacks a control its window refers to");

} // namespace

// `id` must be a real template: Count would index past the end, and operator[] does not check. The
// reference is to static data and stays valid while the program runs.
const DialogTemplate &dialogTemplate(TemplateId id)
{
    return kTemplates[std::size_t(id)];
}

} // namespace orvanta
