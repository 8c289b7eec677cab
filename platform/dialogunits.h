#pragma once

// Converts the dialog units in which the templates (resources/dialogtemplates.h) give positions
// and sizes into pixels for the dialog's font, so that a window keeps its proportions with any
// font and screen scale.

#include <QFont>
#include <QRect>

namespace orvanta {

// A horizontal dialog unit is a quarter of the font's average Latin letter width, and a vertical
// unit an eighth of its height, as Windows defines them.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont &font);

    // The font a template names; a family the system lacks becomes the default UI font.
    static QFont dialogFont(const QString &family, int pointSize);

    int baseWidth() const { return m_baseWidth; }
    int baseHeight() const { return m_baseHeight; }

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int width, int height) const;

private:
    int m_baseWidth;
    int m_baseHeight;
};

} // namespace orvanta
