#include "savetarget.h"

#include "savetarget_system.h"

#include <QFileDevice>

namespace orvanta {

namespace savetarget {

QString specialFileKind(const QString &)
{
    return QStringLiteral("a special file");
}

QString readOnlyMark(const QString &)
{
    return QStringLiteral("its read-only attribute is set");
}

} // namespace savetarget

// The file that takes the old one's place gets its folder's security, as any new file there; a
// read-only attribute was refused before.
QString SaveTarget::keepAttributes(QFileDevice &) const
{
    return {};
}

} // namespace orvanta
