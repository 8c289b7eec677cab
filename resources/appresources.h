#pragma once

// The program's strings, icons, title and version, looked up by resource number as the windows
// ask for them.
//
// - The numbers are those of the Windows resources (version.rc.in gives the executable the same
//   icons), so a window refers to a string or an icon by one number on every system.
// - A number without a resource gives an empty string or a null icon, never an error.

#include <QIcon>
#include <QString>

namespace orvanta {

inline constexpr int kAboutMenuString = 101;
inline constexpr int kAboutIcon = 128;
inline constexpr int kWindowIcon = 130;

// The text of a string resource; empty when there is none.
QString resourceString(int id);

// An icon resource with all its sizes; a null icon when there is none.
QIcon resourceIcon(int id);

// The caption of the application's own messages: the executable's name.
QString applicationTitle();

// The version of the program, the same as the executable's file and product version: "1.0.0.1".
QString applicationVersion();

} // namespace orvanta
