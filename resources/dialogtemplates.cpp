#include "dialogtemplates.h"

#include <iterator>

namespace orvanta {
namespace {

using K = ControlKind;
namespace S = ControlStyle;
namespace D = DialogStyle;

constexpr const char *kShellDlg = "MS Shell Dlg";

const ControlTemplate kAbout[] = {
    {kStaticId, K::Icon, nullptr, 7, 7, 20, 20, 0, 128},
    {kStaticId, K::Static, "Orvanta Version 1.0", 40, 10, 119, 8, 0},
    {kIdOk, K::DefPushButton, "OK", 178, 7, 50, 16, S::TabStop},
};

const ControlTemplate kMainWindow[] = {
    {kStaticId, K::GroupBox, "Конфигурационный файл", 7, 7, 369, 31, 0},
    {kStaticId, K::Static, "Файл:", 14, 20, 21, 8, 0},
    {1000, K::Edit, nullptr, 41, 19, 302, 14, S::Border | S::TabStop | S::AutoHScroll},
    {1001, K::PushButton, "...", 349, 19, 21, 14, S::TabStop},
    {kStaticId, K::GroupBox, "Разделы", 7, 44, 370, 42, 0},
    {1026, K::PushButton, "Главная форма", 107, 61, 82, 14, S::TabStop},
    {1029, K::PushButton, "Журнал", 17, 61, 82, 14, S::TabStop},
    {1003, K::PushButton, "Дополнительно", 197, 61, 82, 14, S::TabStop},
};

// The three section editors share one set of controls.
const ControlTemplate kEditor[] = {
    {1003, K::PushButton, "Выход", 287, 217, 50, 14, S::TabStop},
    {kStaticId, K::GroupBox, "Поля формы", 7, 7, 374, 231, 0},
    {1001, K::PushButton, "Запомнить", 235, 217, 50, 14, S::TabStop},
    {1028, K::ListView, nullptr, 16, 19, 354, 186, S::Report | S::AlignLeft | S::Border | S::TabStop},
    {1029, K::PushButton, "Добавить", 131, 217, 50, 14, S::TabStop},
    {1026, K::PushButton, "Удалить", 183, 217, 50, 14, S::TabStop},
};

constexpr unsigned kPickerCombo = S::DropDown | S::VScroll | S::TabStop;

const ControlTemplate kPickerWithDictionary[] = {
    {kStaticId, K::GroupBox, nullptr, 7, 7, 201, 101, 0},
    {kStaticId, K::Static, "Данные:", 15, 20, 35, 8, 0},
    {1005, K::ComboBox, nullptr, 72, 17, 121, 95, kPickerCombo},
    {kStaticId, K::Static, "Наименование:", 15, 40, 52, 8, 0},
    {1000, K::Edit, nullptr, 71, 38, 121, 12, S::Border | S::TabStop | S::AutoHScroll},
    {kStaticId, K::Static, "Словарь:", 15, 62, 32, 8, 0},
    {1006, K::ComboBox, nullptr, 71, 59, 121, 52, kPickerCombo},
    {1001, K::PushButton, "Выбрать", 87, 84, 50, 14, S::TabStop},
    {1003, K::PushButton, "Выход", 144, 84, 50, 14, S::TabStop},
};

const ControlTemplate kPicker[] = {
    {kStaticId, K::GroupBox, nullptr, 7, 7, 201, 101, 0},
    {kStaticId, K::Static, "Данные:", 15, 20, 35, 8, 0},
    {1005, K::ComboBox, nullptr, 72, 17, 121, 95, kPickerCombo},
    {kStaticId, K::Static, "Наименование:", 15, 40, 52, 8, 0},
    {1000, K::Edit, nullptr, 71, 38, 121, 12, S::Border | S::TabStop | S::AutoHScroll},
    {1001, K::PushButton, "Выбрать", 87, 84, 50, 14, S::TabStop},
    {1003, K::PushButton, "Выход", 144, 84, 50, 14, S::TabStop},
};

constexpr unsigned kWindow = D::Caption | D::SysMenu;

#define ORVANTA_CONTROLS(table) table, std::size(table)
const DialogTemplate kTemplates[] = {
    {100, "О программе ...", 235, 55, kShellDlg, 8, kWindow | D::ModalFrame, ORVANTA_CONTROLS(kAbout)},
    {102, "Orvanta - Brisvane (V1.0)", 384, 106, kShellDlg, 8, kWindow | D::Visible | D::AppWindow,
     ORVANTA_CONTROLS(kMainWindow)},
    {131, "Главная форма", 388, 254, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kEditor)},
    {133, "Добавить", 216, 118, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kPickerWithDictionary)},
    {134, "Журнал", 388, 254, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kEditor)},
    {135, "Добавить", 216, 118, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kPicker)},
    {136, "Дополнительно", 388, 254, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kEditor)},
    {137, "Добавить", 216, 118, kShellDlg, 8, kWindow, ORVANTA_CONTROLS(kPicker)},
};
#undef ORVANTA_CONTROLS

} // namespace

const DialogTemplate *dialogTemplate(int id)
{
    for (const DialogTemplate &t : kTemplates) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

} // namespace orvanta
