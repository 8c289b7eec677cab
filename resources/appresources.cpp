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
    switch (id) {
    case kAboutIcon:
        for (int size : {48, 32, 16})
            icon.addFile(QStringLiteral(":/orvanta/icons/icon128_%1.png").arg(size), QSize(size, size));
        break;
    case kWindowIcon:
        icon.addFile(QStringLiteral(":/orvanta/icons/icon130_32.png"), QSize(32, 32));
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
    return QStringLiteral(ORVANTA_VERSION);
}

} // namespace orvanta
