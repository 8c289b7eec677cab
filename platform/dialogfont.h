#pragma once

#include <QString>

namespace orvanta {

// The family that draws a dialog template's face, or an empty string when the system has no
// such face. On Windows a template names an alias ("MS Shell Dlg") that GDI maps to a real
// face through the registry; Qt's font database may list the alias without a face behind it
// and then draw with whatever family it holds first (under Wine a serif maths face that leaves
// a line edit blank). There the result is a TrueType face that Qt itself draws with.
QString dialogFontFamily(const QString &templateFace);

} // namespace orvanta
