/*
 * Looks up texts and icons by number in switches, so a new resource needs a case here besides its
 * constant.
 */
#include "appresources.h"

namespace orvanta {

QString resourceString(int id)
{
    switch (id) {
    case kAboutMenuString:
        return QStringLiteral("&About Orvanta...");
    default:
        return QString();
    }
}

QIcon resourceIcon(int id)
{
    QIcon icon;
    // Each file is added with its own pixel size: for kAboutIcon, 48 gives icon128_48.png.
    switch (id) {
    case kAboutIcon:
        // 96 pixels: the 48-pixel image on a screen scaled by 2.
        for (int size : {96, 48, 32, 16})
            icon.addFile(QStringLiteral(":/orvanta/icons/icon128_%1.png").arg(size), QSize(size, size));
        break;
    case kWindowIcon:
        // 64 pixels for screens scaled by 2.
        for (int size : {64, 32})
            icon.addFile(QStringLiteral(":/orvanta/icons/icon130_%1.png").arg(size), QSize(size, size));
        break;
    default:
        break;
    }
    return icon;
}

QString applicationTitle()
{
    return QStringLiteral("orvanta");
}

QString applicationVersion()
{
    // QStringLiteral takes only a literal, so the build must define ORVANTA_VERSION as a quoted
    // string.
    return QStringLiteral(ORVANTA_VERSION);
}

} // namespace orvanta
