#pragma once

// Finds the real font family for the face a dialog template names, so that the windows are drawn
// in the font the template means. The per-system parts are dialogfont_win.cpp and
// dialogfont_other.cpp.

#include <QString>

namespace orvanta {

// The family to draw a dialog template's face with, or an empty string when the system has no
// such face (the caller then uses the default UI font).
//
// On Windows a template names an alias ("MS Shell Dlg") that GDI maps to a real face through
// the registry. Qt's font database may list the alias with no face behind it and then draw with
// whatever family comes first (under Wine, a serif maths face that leaves a line edit blank).
// So on Windows the result is always a TrueType face that Qt really draws with.
QString dialogFontFamily(const QString &templateFace);

} // namespace orvanta
