#include "savetarget.h"

#include "savetarget_system.h"

#include <QDir>
#include <QFileInfo>

namespace orvanta {
namespace {

// Linux gives up after 40 links in a row; a chain as long is taken for a loop.
constexpr int kMostLinksFollowed = 40;

} // namespace

bool sameFile(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && SaveTarget(a).finalPath() == SaveTarget(b).finalPath();
}

SaveTarget::SaveTarget(const QString &path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    bool throughLink = false;
    for (int followed = 0; info.isSymLink(); ++followed) {
        if (followed == kMostLinksFollowed) {
            m_finalPath = QFileInfo(path).absoluteFilePath();
            m_refusal = QStringLiteral("too many levels of symbolic links");
            m_refusalKind = FailureKind::Other;
            return;
        }
        throughLink = true;
        info.setFile(info.symLinkTarget());
    }
    // Two writers that reach one file by different names meet at one final path.
    const QString folder = info.absoluteDir().canonicalPath();
    m_finalPath = folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
    m_exists = info.exists();
    if (!m_exists)
        return; // a new file; where its folder is missing, creating it tells why
    const QString native = QDir::toNativeSeparators(m_finalPath);
    const QString what = throughLink ? QStringLiteral("it leads to %1, ").arg(native) : QStringLiteral("it is ");
    if (info.isDir()) {
        m_refusal = what + QStringLiteral("a folder, not a regular file");
        m_refusalKind = FailureKind::NotRegularFile;
    } else if (!info.isFile()) {
        m_refusal = what + savetarget::specialFileKind(m_finalPath) + QStringLiteral(", not a regular file");
        m_refusalKind = FailureKind::NotRegularFile;
    } else if (!info.permissions().testFlag(QFileDevice::WriteOwner)) {
        m_refusalKind = FailureKind::ReadOnly;
        // Read-only for everyone, root included, though root could write it.
        const QString mark = savetarget::readOnlyMark(m_finalPath);
        m_refusal = throughLink ? QStringLiteral("it leads to %1, which is read-only (%2)").arg(native, mark)
                                : QStringLiteral("the file is read-only (%1)").arg(mark);
    }
}

FailureKind SaveTarget::replaceFailure(FailureKind kind) const
{
    return m_exists ? savetarget::heldOpenOr(m_finalPath, kind) : kind;
}

} // namespace orvanta
