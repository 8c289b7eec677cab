#include "dialogfont.h"

#include <QFontDatabase>

namespace orvanta {

// Outside Windows the template's face is used as the family when the system has it; otherwise
// the caller uses the default UI font.
QString dialogFontFamily(const QString &templateFace)
{
    return QFontDatabase::hasFamily(templateFace) ? templateFace : QString();
}

} // namespace orvanta
