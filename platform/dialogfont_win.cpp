#include "dialogfont.h"

#include <QFont>
#include <QFontInfo>
#include <QSettings>
#include <QStringList>

#include <windows.h>

namespace orvanta {
namespace {

// Faces that Windows's own dialogs use, tried when the face an alias maps to is missing.
const char *const kDialogFaces[] = {"Segoe UI", "Tahoma", "Microsoft Sans Serif", "Arial"};

LOGFONTW logFont(const QString &face)
{
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    face.left(LF_FACESIZE - 1).toWCharArray(font.lfFaceName);
    return font;
}

int CALLBACK noteTrueType(const LOGFONTW *, const TEXTMETRICW *, DWORD fontType, LPARAM found)
{
    if (!(fontType & TRUETYPE_FONTTYPE))
        return 1;
    *reinterpret_cast<bool *>(found) = true;
    return 0;
}

// Only TrueType faces are taken: a raster face draws at a few sizes only, and mostly without
// Cyrillic.
bool isTrueType(const QString &face)
{
    if (face.isEmpty() || face.size() >= LF_FACESIZE)
        return false;
    LOGFONTW font = logFont(face);
    bool found = false;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &font, noteTrueType, LPARAM(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// Whether Qt draws with the face itself, rather than with a family its font matching fell back to.
bool qtDrawsWith(const QString &face)
{
    return !face.isEmpty() && QFontInfo(QFont(face)).family().compare(face, Qt::CaseInsensitive) == 0;
}

// The face the registry maps an alias to: "Microsoft Sans Serif" for "MS Shell Dlg" on Windows,
// "Tahoma" under Wine. A value may end in a character set, as "Arial,204" does.
QString substitute(const QString &face)
{
    const QSettings substitutes(
            QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"),
            QSettings::NativeFormat);
    return substitutes.value(face).toString().section(QLatin1Char(','), 0, 0).trimmed();
}

// The face GDI really creates for the name, as the Windows dialog manager would get it.
QString realizedFace(const QString &face)
{
    LOGFONTW request = logFont(face);
    request.lfHeight = -11;
    const HFONT font = CreateFontIndirectW(&request);
    if (!font)
        return QString();
    wchar_t name[LF_FACESIZE] = {};
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    const bool named = GetTextFaceW(screen, LF_FACESIZE, name) > 0;
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return named ? QString::fromWCharArray(name) : QString();
}

} // namespace

QString dialogFontFamily(const QString &templateFace)
{
    const QString aliased = substitute(templateFace);
    QStringList candidates{aliased, templateFace};
    // An alias stands for the system's dialog face, and any of these faces can replace it.
    if (!aliased.isEmpty()) {
        for (const char *face : kDialogFaces)
            candidates.append(QString::fromLatin1(face));
        candidates.append(realizedFace(templateFace));
    }
    for (const QString &face : std::as_const(candidates)) {
        if (qtDrawsWith(face) && isTrueType(face))
            return face;
    }
    return QString();
}

} // namespace orvanta
