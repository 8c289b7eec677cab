#pragma once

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
    SingleSel = 1u << 8,     // absent: several rows may be selected
    ShowSelAlways = 1u << 9, // absent: no selection shown while unfocused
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

struct DialogTemplate
{
    int id;
    const char *caption; // UTF-8
    int width, height;   // client area, dialog units
    const char *fontFamily;
    int fontPointSize;
    unsigned style;
    const ControlTemplate *controls;
    std::size_t controlCount;

    const ControlTemplate *begin() const { return controls; }
    const ControlTemplate *end() const { return controls + controlCount; }
};

// The template of that number; nullptr when there is none.
const DialogTemplate *dialogTemplate(int id);

} // namespace orvanta
