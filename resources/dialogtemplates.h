#pragma once

// The layout of every window of the editor as data: each dialog and its controls, with
// positions in dialog units, styles and texts, as a Windows dialog template states them.
// TemplateDialog (platform/templatedialog.h) builds a window from one of them.
//
// - A window's code finds its controls by number (MainControl, SectionControl, PickerControl).
// - Each template must hold exactly the numbered controls its window uses, of the kinds it
//   expects (kNamedControls); dialogtemplates.cpp checks that at compile time, so a window
//   never looks up a control that its template lacks.
// - Texts are UTF-8; an "&" marks the letter of a mnemonic, as in a Windows template.

#include <array>
#include <cstddef>

namespace orvanta {

// Control numbers shared by the windows and their handlers.
inline constexpr int kStaticId = -1; // a control nobody refers to
inline constexpr int kIdOk = 1;

enum class ControlKind { PushButton, DefPushButton, GroupBox, Static, Edit, ComboBox, ListView, Icon };

// Style bits of a control, as a dialog template states them.
namespace ControlStyle {
enum : unsigned {
    TabStop = 1u << 0,
    Border = 1u << 1,
    AutoHScroll = 1u << 2, // text may scroll past the visible width
    VScroll = 1u << 3,
    Sort = 1u << 4,
    DropDown = 1u << 5,      // combo box with an edit field
    Report = 1u << 6,        // list view in report (columns) mode
    AlignLeft = 1u << 7,
    SingleSel = 1u << 8,     // without it, several rows may be selected
    ShowSelAlways = 1u << 9, // without it, the selection is hidden while the list has no focus
};
}

namespace DialogStyle {
enum : unsigned {
    Caption = 1u << 0,
    SysMenu = 1u << 1,
    MinimizeBox = 1u << 2,
    MaximizeBox = 1u << 3,
    ModalFrame = 1u << 4,
    Visible = 1u << 5,
    AppWindow = 1u << 6, // has a task-bar button
};
}

// One control, positioned in dialog units. For a combo box the height is that of the dropped list.
struct ControlTemplate
{
    int id;
    ControlKind kind;
    const char *text; // UTF-8; nullptr for none
    int x, y, width, height;
    unsigned style;
    int image = 0; // icon resource of an icon control
};

// The dialog templates, in the order of their resource numbers (100, 102, 131, 133-137).
enum class TemplateId {
    About,
    MainWindow,
    MainFormEditor,
    MainFormPicker,
    JournalEditor,
    JournalPicker,
    AdditionalEditor,
    AdditionalPicker,
    Count // not a template
};

// The numbers by which the windows' code refers to controls.
namespace MainControl {
enum Id : int { Path = 1000, Choose = 1001, MainForm = 1026, Journal = 1029, Additional = 1003 };
} // namespace MainControl

namespace SectionControl {
enum Id : int { Exit = 1003, Save = 1001, List = 1028, Add = 1029, Delete = 1026 };
} // namespace SectionControl

namespace PickerControl {
enum Id : int { DataCode = 1005, Name = 1000, Dictionary = 1006, Choose = 1001, Exit = 1003 };
} // namespace PickerControl

// A control the window's code refers to, and the kind of widget it takes it for.
struct NamedControl
{
    int id;
    ControlKind kind;
};

struct ControlSet
{
    const NamedControl *items = nullptr;
    std::size_t size = 0;

    constexpr ControlSet() = default;
    template<std::size_t N>
    constexpr ControlSet(const NamedControl (&list)[N]) : items(list), size(N)
    {
    }
    constexpr const NamedControl *begin() const { return items; }
    constexpr const NamedControl *end() const { return items + size; }
    constexpr bool contains(int id) const
    {
        for (const NamedControl &c : *this) {
            if (c.id == id)
                return true;
        }
        return false;
    }
    constexpr bool includes(ControlSet other) const
    {
        for (const NamedControl &c : other) {
            if (!contains(c.id))
                return false;
        }
        return true;
    }
};

// Which numbered controls each window uses; every enumerator above appears in these lists.
// dialogtemplates.cpp checks at compile time that each template holds exactly the controls of
// its list, each of the kind given.
inline constexpr NamedControl kAboutControls[] = {{kIdOk, ControlKind::DefPushButton}};
inline constexpr NamedControl kMainWindowControls[] = {
    {MainControl::Path, ControlKind::Edit},
    {MainControl::Choose, ControlKind::PushButton},
    {MainControl::MainForm, ControlKind::PushButton},
    {MainControl::Journal, ControlKind::PushButton},
    {MainControl::Additional, ControlKind::PushButton},
};
inline constexpr NamedControl kSectionEditorControls[] = {
    {SectionControl::Exit, ControlKind::PushButton},
    {SectionControl::Save, ControlKind::PushButton},
    {SectionControl::List, ControlKind::ListView},
    {SectionControl::Add, ControlKind::PushButton},
    {SectionControl::Delete, ControlKind::PushButton},
};
inline constexpr NamedControl kPickerControls[] = {
    {PickerControl::DataCode, ControlKind::ComboBox},
    {PickerControl::Name, ControlKind::Edit},
    {PickerControl::Choose, ControlKind::PushButton},
    {PickerControl::Exit, ControlKind::PushButton},
};
inline constexpr NamedControl kPickerWithDictionaryControls[] = {
    {PickerControl::DataCode, ControlKind::ComboBox},
    {PickerControl::Name, ControlKind::Edit},
    {PickerControl::Dictionary, ControlKind::ComboBox},
    {PickerControl::Choose, ControlKind::PushButton},
    {PickerControl::Exit, ControlKind::PushButton},
};

// In the order of TemplateId.
inline constexpr std::array<ControlSet, std::size_t(TemplateId::Count)> kNamedControls = {{
    kAboutControls,
    kMainWindowControls,
    kSectionEditorControls,
    kPickerWithDictionaryControls,
    kSectionEditorControls,
    kPickerControls,
    kSectionEditorControls,
    kPickerControls,
}};

constexpr ControlSet namedControls(TemplateId id)
{
    return kNamedControls[std::size_t(id)];
}

struct DialogTemplate
{
    TemplateId id;
    const char *caption; // UTF-8
    int width, height;   // client area, dialog units
    const char *fontFamily;
    int fontPointSize;
    unsigned style;
    const ControlTemplate *controls;
    std::size_t controlCount;

    constexpr const ControlTemplate *begin() const { return controls; }
    constexpr const ControlTemplate *end() const { return controls + controlCount; }
};

// Every TemplateId has its template.
const DialogTemplate &dialogTemplate(TemplateId id);

} // namespace orvanta
