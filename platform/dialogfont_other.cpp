#include "dialogfont.h"

#include <QFontDatabase>

namespace orvanta {

// Outside Windows the template's face is the family itself; fontconfig stands in for missing ones.
QString dialogFontFamily(const QString &templateFace)
{
    return QFontDatabase::hasFamily(templateFace) ? templateFace : QString();
}

} // namespace orvanta
